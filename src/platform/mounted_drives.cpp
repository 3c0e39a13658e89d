/*
 * Implements DriveAccess over MountedDrive entries that are either given at construction or
 * produced once by a finder function and cached. Each letter query looks up its entry and hands
 * the work to the free functions for serials and guarded file access; an unknown letter yields
 * false, nothing or empty bytes.
 */
#include "platform/mounted_drives.h"

namespace Platform {

std::string FolderPath(const MountedDrive& drive, const char* folder) {
    const std::string& root = drive.mountPoint;
    // A root that already ends in the separator gets none added: "E:\" and "keys" give "E:\keys",
    // while "/media/stick" gives "/media/stick/keys".
    const bool endsWithSeparator = !root.empty() && root.back() == kPathSeparator;
    return root + (endsWithSeparator ? "" : std::string(1, kPathSeparator)) + folder;
}

std::string FilePath(const MountedDrive& drive, FileOnDrive file) {
    return FolderPath(drive, file.folder) + kPathSeparator + file.name;
}

MountedDrives::MountedDrives(std::vector<MountedDrive> drives) : drives_(std::move(drives)) {}

MountedDrives::MountedDrives(std::function<std::vector<MountedDrive>()> findDrives)
    : findDrives_(std::move(findDrives)) {}

const std::vector<MountedDrive>& MountedDrives::Drives() {
    // Only the first call runs findDrives_, and later calls reuse its list even when it is empty;
    // the vector constructor sets the list, so the finder is never needed there.
    if (!drives_) drives_ = findDrives_();
    return *drives_;
}

std::vector<char> MountedDrives::RemovableDriveLetters() {
    std::vector<char> letters;
    for (const MountedDrive& drive : Drives()) letters.push_back(drive.letter);
    return letters;
}

bool MountedDrives::HasFile(char driveLetter, FileOnDrive file) {
    const MountedDrive* drive = DriveWithLetter(driveLetter);
    return drive != nullptr && CanOpenFileOnDrive(*drive, file);
}

std::optional<Base::SecureBytes> MountedDrives::ReadFile(char driveLetter, FileOnDrive file, std::size_t maxBytes) {
    const MountedDrive* drive = DriveWithLetter(driveLetter);
    if (drive == nullptr) return std::nullopt;
    return ReadFileOnDrive(*drive, file, maxBytes);
}

Base::SecureBytes MountedDrives::DeviceSerial(char driveLetter) {
    const MountedDrive* drive = DriveWithLetter(driveLetter);
    return drive != nullptr ? SerialOfDrive(*drive) : Base::SecureBytes();
}

// The first entry with the letter wins; the pointer stays valid because the cached list is never
// replaced once set.
const MountedDrive* MountedDrives::DriveWithLetter(char letter) {
    for (const MountedDrive& drive : Drives()) {
        if (drive.letter == letter) return &drive;
    }
    return nullptr;
}

}  // namespace Platform
