// Whether a folder is the root of a drive the host looks at, on Windows: the
// root of a removable drive, by its letter.

#include "platform/mounted_drives.h"

namespace Platform {

std::optional<MountedDrive> RemovableDriveAt(const std::string& folder) {
    const std::optional<MountedDrive> drive = DriveForFolder(folder);
    // DriveForFolder names the folder by its full path, "E:\" for a drive's root.
    constexpr std::size_t kRootLength = 3;
    if (!drive || drive->mountPoint.size() != kRootLength) return std::nullopt;
    for (MountedDrive& removable : FindRemovableDrives()) {
        if (removable.letter == drive->letter) return std::move(removable);
    }
    return std::nullopt;
}

}  // namespace Platform
