#pragma once
// The identity of the physical drive behind a drive letter: the serial string
// its storage device reports, which binds a container to that drive.

#include "platform/drive_access.h"
#include "base/secure_memory.h"

namespace Container {

// The longest device serial that is used; longer serials are cut.
inline constexpr std::size_t kMaxDeviceSerialBytes = 127;

// The device serial of the drive with that letter: the bytes up to the first
// zero byte, at most kMaxDeviceSerialBytes, otherwise unchanged (no trimming,
// no case change). Empty whenever it cannot be read. The buffer wipes itself.
Base::SecureBytes ReadDeviceSerial(Platform::DriveAccess& drives, char driveLetter);

}  // namespace Container
