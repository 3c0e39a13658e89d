/*
 * Reads a drive's device serial and keeps only its bytes before the first zero byte.
 */
#include "keydrive/drive_identity.h"

#include <algorithm>

namespace Container {

Base::SecureBytes ReadDeviceSerial(Platform::DriveAccess& drives, char driveLetter) {
    Base::SecureBytes serial = drives.DeviceSerial(driveLetter);
    const auto end = std::find(serial.begin(), serial.end(), 0);
    // With no zero byte, end is the buffer's end, so only the 127-byte limit cuts.
    serial.resize(std::min<std::size_t>(static_cast<std::size_t>(end - serial.begin()), kMaxDeviceSerialBytes));
    return serial;
}

}  // namespace Container
