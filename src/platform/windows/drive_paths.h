#pragma once
// The Windows names of a drive letter: its root and its volume.

#include <string>

namespace Platform {

// "E:\", the root of the drive with that letter.
inline std::string RootOf(char driveLetter) { return std::string(1, driveLetter) + ":\\"; }

// "\\.\E:", the volume of the drive, opened for device queries.
inline std::string VolumePath(char driveLetter) { return std::string("\\\\.\\") + driveLetter + ":"; }

}  // namespace Platform
