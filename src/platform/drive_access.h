#pragma once
// The seam between the system's drive logic and the operating system, keyed
// by drive letter: the removable drives' letters, whether a file in a folder
// of a drive's root opens, that file's bytes, and the serial of the device
// behind a drive. Which folder and which names matter is the key drive's
// business; paths stay behind this seam, in each platform's own form. Each
// platform provides the production implementation (SystemDrives); the
// companion tool points one at a single folder.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/secure_memory.h"

namespace Platform {

// A file directly inside a folder of a drive's root, by the two names as they
// are on the drive (no separators). Each platform makes its own path of them,
// one that reaches the folder even under a name the system would otherwise
// change (Windows drops trailing dots).
struct FileOnDrive {
    const char* folder;
    const char* name;
};

class DriveAccess {
public:
    virtual ~DriveAccess() = default;

    // The letters of the removable drives, in the order of their letters;
    // empty when the drives cannot be listed.
    virtual std::vector<char> RemovableDriveLetters() = 0;

    // True when the drive holds file as a regular file that opens for
    // reading; the file is closed again at once. Never blocks (a FIFO is
    // simply not a file).
    virtual bool HasFile(char driveLetter, FileOnDrive file) = 0;

    // The whole content of that file; nothing when it cannot be opened, is not
    // a regular file, holds more than maxBytes bytes, or cannot be read whole.
    virtual std::optional<Base::SecureBytes> ReadFile(char driveLetter, FileOnDrive file, std::size_t maxBytes) = 0;

    // The serial string the storage device behind the drive reports, byte for
    // byte; empty when the letter names no drive or the device has no serial.
    virtual Base::SecureBytes DeviceSerial(char driveLetter) = 0;
};

}  // namespace Platform
