#pragma once
// The seam between the system's drive logic and the operating system: list
// the logical drives, tell their type, open and read a file by its container
// path ("\\?\E:\...\name"), and read the serial of the device behind a drive.
// Each platform provides the production implementation (SystemDrives); the
// companion tool points one at a single folder.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/secure_memory.h"

namespace Platform {

// Drive types, numbered as the Windows drive type codes the drive logic knows.
inline constexpr int kDriveNoRootDir = 1;
inline constexpr int kDriveRemovable = 2;

class DriveAccess {
public:
    virtual ~DriveAccess() = default;

    // Root strings of the logical drives ("D:\", "E:\", ...) in the order of
    // their letters; empty when the drives cannot be listed.
    virtual std::vector<std::string> LogicalDriveStrings() = 0;

    // kDriveRemovable for a removable drive; kDriveNoRootDir for a root string
    // with no drive behind it.
    virtual int DriveType(const std::string& root) = 0;

    // True when the path names a regular file that opens for reading; the file
    // is closed again at once. Never blocks (a FIFO is simply not a file).
    virtual bool CanOpenForReading(const std::string& containerPath) = 0;

    // The whole content of the regular file at the path; nothing when it cannot
    // be opened, is not a regular file, holds more than maxBytes bytes, or
    // cannot be read whole.
    virtual std::optional<SecureBytes> ReadWholeFile(const std::string& containerPath,
                                                                   std::size_t maxBytes) = 0;

    // The serial string the storage device behind the drive reports, byte for
    // byte; empty when the letter names no drive or the device has no serial.
    virtual SecureBytes DeviceSerial(char driveLetter) = 0;
};

}  // namespace Platform
