#pragma once
// Key drive discovery: a folder named "..." in a removable drive's root holds
// the container file under one of two fixed names.

#include <optional>

#include "platform/drive_access.h"

namespace Container {

using Platform::ContainerName;

// The drive the host signs with and the name its container file has there.
struct KeyDrive {
    char keyDriveLetter;
    ContainerName containerKind;
};

// The first removable drive, in the order the drives are listed, whose key
// folder holds a container file that opens for reading (drive A: is
// skipped); on it the primary name wins. The file is only opened and
// closed, never read. Nothing when no drive qualifies or the list fails.
std::optional<KeyDrive> FindKeyDrive(Platform::DriveAccess& drives);

}  // namespace Container
