#pragma once
// The seam between the system's drive logic and the operating system, keyed
// by drive letter: the removable drives' letters, whether a drive's key
// folder holds a container under one of its two names, the container's bytes,
// and the serial of the device behind a drive. Paths stay behind it, in each
// platform's own form. Each platform provides the production implementation
// (SystemDrives); the companion tool points one at a single folder.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/secure_memory.h"

namespace Platform {

// The folder in a drive's root that holds the container file.
inline constexpr char kKeyFolderName[] = "...";

// The two names a container file may have in the key folder.
enum class ContainerName {
    Primary,    // "924a98573ce1437bc75432a647f27508", looked for first
    Secondary,  // "58997e3b246cf818a99aac71e6565fcbce80d075"
};

// Both names, in the order they are looked for.
inline constexpr ContainerName kContainerNames[] = {ContainerName::Primary, ContainerName::Secondary};

// The file name of a container name.
inline constexpr const char* ContainerFileName(ContainerName name) {
    return name == ContainerName::Primary ? "924a98573ce1437bc75432a647f27508"
                                          : "58997e3b246cf818a99aac71e6565fcbce80d075";
}

// Drive A: never counts as a key drive, whatever it holds.
inline constexpr bool MayBeKeyDrive(char driveLetter) { return driveLetter != 'A'; }

class DriveAccess {
public:
    virtual ~DriveAccess() = default;

    // The letters of the removable drives, in the order of their letters;
    // empty when the drives cannot be listed.
    virtual std::vector<char> RemovableDriveLetters() = 0;

    // True when the drive's key folder holds a regular file under name that
    // opens for reading; the file is closed again at once. Never blocks (a
    // FIFO is simply not a file).
    virtual bool HasContainer(char driveLetter, ContainerName name) = 0;

    // The whole content of that file; nothing when it cannot be opened, is not
    // a regular file, holds more than maxBytes bytes, or cannot be read whole.
    virtual std::optional<SecureBytes> ReadContainer(char driveLetter, ContainerName name, std::size_t maxBytes) = 0;

    // The serial string the storage device behind the drive reports, byte for
    // byte; empty when the letter names no drive or the device has no serial.
    virtual SecureBytes DeviceSerial(char driveLetter) = 0;
};

}  // namespace Platform
