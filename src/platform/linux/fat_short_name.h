#pragma once
// Linux's FAT driver (vfat, msdos) strips the trailing dots of every name it
// looks up, so a directory entry whose long name ends in a dot, such as the
// key folder "..." that Windows writes, is listed but cannot be opened by its
// name. The driver lists each entry's short (8.3) name beside its long name,
// and the short name opens it.

#include <string>

namespace Platform {

// The path of the entry name in directory that opens on this system:
// directory/name, or, when fileSystem is vfat or msdos and directory/name does
// not exist, directory/SHORT where SHORT is the short name of the entry whose
// long name is exactly name. directory/name again when the driver lists no
// such entry (or lists a short name that is no plain file name).
std::string OpenableEntryPath(const std::string& directory, const std::string& name, const std::string& fileSystem);

}  // namespace Platform
