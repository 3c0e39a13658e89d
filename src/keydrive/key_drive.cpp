/*
 * Builds a mounted drive's key paths and finds the key drive by probing removable drives in list
 * order.
 */
#include "keydrive/key_drive.h"

namespace Container {

std::string KeyFolderPath(const Platform::MountedDrive& drive) { return Platform::FolderPath(drive, kKeyFolderName); }

std::string ContainerFilePath(const Platform::MountedDrive& drive, ContainerName name) {
    return Platform::FilePath(drive, ContainerFile(name));
}

std::optional<KeyDrive> FindKeyDrive(Platform::DriveAccess& drives) {
    for (const char letter : drives.RemovableDriveLetters()) {
        if (!MayBeKeyDrive(letter)) continue;
        for (const ContainerName name : kContainerNames) {
            // Primary is probed first, so a drive holding both files reports Primary, and the
            // first qualifying drive ends the search.
            if (drives.HasFile(letter, ContainerFile(name))) return KeyDrive{letter, name};
        }
    }
    return std::nullopt;
}

}  // namespace Container
