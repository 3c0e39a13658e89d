/*
 * Scans removable drives in listed order, skipping any that Platform::MayBeKeyDrive rejects, and
 * returns the first with a container, trying names in kContainerNames order.
 */
#include "container/key_drive.h"

namespace Container {

std::optional<KeyDrive> FindKeyDrive(Platform::DriveAccess& drives) {
    for (const char letter : drives.RemovableDriveLetters()) {
        if (!Platform::MayBeKeyDrive(letter)) continue;
        for (const ContainerName name : Platform::kContainerNames) {
            if (drives.HasContainer(letter, name)) return KeyDrive{letter, name};
        }
    }
    return std::nullopt;
}

}  // namespace Container
