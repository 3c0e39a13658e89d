#pragma once
// Linux's FAT driver (vfat, msdos) strips the trailing dots of every name it
// looks up, so a directory entry whose long name ends in a dot, such as the
// key folder "..." that Windows writes, is listed but cannot be opened by its
// name. The driver lists each entry's short (8.3) name beside its long name,
// and the short name opens it.

#include <string>

namespace Platform {

// The name under which the entry name of the open directory opens on this
// system, relative to the directory: name, or, when fileSystem is vfat or
// msdos and the directory has no entry name, the short name of the entry
// whose long name is exactly name. name again when the driver lists no such
// entry (or lists a short name that is no plain file name).
std::string OpenableEntryName(int directory, const std::string& name, const std::string& fileSystem);

}  // namespace Platform
