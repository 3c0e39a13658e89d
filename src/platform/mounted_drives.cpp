#include "platform/mounted_drives.h"

namespace Platform {

std::string KeyFolderPath(const MountedDrive& drive) {
    const std::string& root = drive.mountPoint;
    const bool endsWithSeparator = !root.empty() && root.back() == kPathSeparator;
    return root + (endsWithSeparator ? "" : std::string(1, kPathSeparator)) + kKeyFolderName;
}

std::string ContainerFilePath(const MountedDrive& drive, ContainerName name) {
    return KeyFolderPath(drive) + kPathSeparator + ContainerFileName(name);
}

MountedDrives::MountedDrives(std::vector<MountedDrive> drives) : drives_(std::move(drives)) {}

MountedDrives::MountedDrives(std::function<std::vector<MountedDrive>()> findDrives)
    : findDrives_(std::move(findDrives)) {}

const std::vector<MountedDrive>& MountedDrives::Drives() {
    if (!drives_) drives_ = findDrives_();
    return *drives_;
}

std::vector<char> MountedDrives::RemovableDriveLetters() {
    std::vector<char> letters;
    for (const MountedDrive& drive : Drives()) letters.push_back(drive.letter);
    return letters;
}

bool MountedDrives::HasContainer(char driveLetter, ContainerName name) {
    const MountedDrive* drive = DriveWithLetter(driveLetter);
    return drive != nullptr && CanOpenFileOnDrive(*drive, kKeyFolderName, ContainerFileName(name));
}

std::optional<SecureBytes> MountedDrives::ReadContainer(char driveLetter, ContainerName name, std::size_t maxBytes) {
    const MountedDrive* drive = DriveWithLetter(driveLetter);
    if (drive == nullptr) return std::nullopt;
    return ReadFileOnDrive(*drive, kKeyFolderName, ContainerFileName(name), maxBytes);
}

const MountedDrive* MountedDrives::DriveWithLetter(char letter) {
    for (const MountedDrive& drive : Drives()) {
        if (drive.letter == letter) return &drive;
    }
    return nullptr;
}

}  // namespace Platform
