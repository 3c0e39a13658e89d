#pragma once
// The Windows names of a drive letter: its root, its volume, and the path of
// a container file on it.

#include <string>

#include "platform/drive_access.h"

namespace Platform {

// "E:\", the root of the drive with that letter.
inline std::string RootOf(char driveLetter) { return std::string(1, driveLetter) + ":\\"; }

// "\\.\E:", the volume of the drive, opened for device queries.
inline std::string VolumePath(char driveLetter) { return std::string("\\\\.\\") + driveLetter + ":"; }

// The file in a folder of the drive or folder root ("E:\" or "C:\stick"):
// "\\?\E:\...\924a98573ce1437bc75432a647f27508" for the key folder "...".
// Windows drops the trailing dots of a name in an ordinary path, which would
// make a folder "..." the root itself; the "\\?\" form reaches the file
// system as it is.
inline std::string ExtendedFilePath(std::string root, FileOnDrive file) {
    if (!root.empty() && root.back() == '\\') root.pop_back();
    return "\\\\?\\" + root + "\\" + file.folder + "\\" + file.name;
}

}  // namespace Platform
