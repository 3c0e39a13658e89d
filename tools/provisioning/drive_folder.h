#pragma once
// A folder seen the way the host sees a key drive: the folder is drive D, the
// key folder "..." in it holds the container, and the device serial comes
// from the disk that holds the folder.

#include <optional>
#include <string>
#include <vector>

#include "platform/mounted_drives.h"

namespace Tool {

// The folder a --drive value names, as Platform::DriveForFolder makes it; on
// Windows a letter alone ("E") names the drive's root as "E:" does. Throws
// Failure when it is not a folder, or names a drive that does not exist.
Platform::MountedDrive DriveAt(const std::string& value);

// The removable drives the host may take for a key drive (on Windows A: is
// none), in its order.
std::vector<Platform::MountedDrive> HostRemovableDrives();

// Why the host would never look for a key in the drive's folder, for the
// user: it is no removable drive, or a folder below one's root. Empty when it
// is the root of a removable drive, where the host does look.
std::string WhyHostDoesNotLook(const Platform::MountedDrive& drive);

// The serial the host reads for the drive (empty when none), through the
// host's own reading code.
Base::SecureBytes HostDeviceSerial(const Platform::MountedDrive& drive);

// What keeps the key folder "..." out of reach on the drive's file system
// under Linux, and what works instead; empty when the file system holds it
// like any folder. vfat (FAT32) strips trailing dots from every name it looks
// up or creates: the host reads the folder through its short name, but only
// Windows can create it. The in-kernel exfat strips them too unless mounted
// with keep_last_dots, which allows reading such a name but not creating it.
std::string KeyFolderLimit(const Platform::MountedDrive& drive);

// True when the host can read the key folder on the drive's file system,
// whether or not it can be created there.
bool KeyFolderReadable(const Platform::MountedDrive& drive);

// The file system of the drive for the user: its type, "unknown" when the
// mount table does not tell.
std::string FileSystemName(const Platform::MountedDrive& drive);

// The serial as a line of text: printable ASCII as it is, every other byte as \xNN.
std::string PrintableSerial(const Base::SecureBytes& serial);

}  // namespace Tool
