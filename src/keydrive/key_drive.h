#pragma once
// The key drive's layout and its discovery: a folder named "..." in a
// removable drive's root holds the container file under one of two fixed
// names; drive A: never counts.

#include <optional>
#include <string>

#include "platform/drive_access.h"
#include "platform/mounted_drives.h"

namespace Container {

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

// The container file under name in a drive's key folder.
inline constexpr Platform::FileOnDrive ContainerFile(ContainerName name) {
    return {kKeyFolderName, ContainerFileName(name)};
}

// Drive A: never counts as a key drive, whatever it holds.
inline constexpr bool MayBeKeyDrive(char driveLetter) { return driveLetter != 'A'; }

// The local paths of a drive's key folder and of a container file in it, in
// the form the user sees them: /media/stick/... or E:\...\name.
std::string KeyFolderPath(const Platform::MountedDrive& drive);
std::string ContainerFilePath(const Platform::MountedDrive& drive, ContainerName name);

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
