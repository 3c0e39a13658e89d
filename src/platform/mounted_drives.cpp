#include "platform/mounted_drives.h"

#include <algorithm>

#include "platform/regular_file.h"

namespace Platform {
namespace {

// "\\?\" then the letter, then ":"; the letter is always at index 4.
constexpr char kContainerPathPrefix[] = "\\\\?\\";
constexpr std::size_t kLetterIndex = 4;

std::string RootString(char letter) { return std::string(1, letter) + ":\\"; }

}  // namespace

MountedDrives::MountedDrives(std::vector<MountedDrive> drives) : drives_(std::move(drives)) {}

MountedDrives::MountedDrives(std::function<std::vector<MountedDrive>()> findDrives)
    : findDrives_(std::move(findDrives)) {}

const std::vector<MountedDrive>& MountedDrives::Drives() {
    if (!drives_) drives_ = findDrives_();
    return *drives_;
}

std::vector<std::string> MountedDrives::LogicalDriveStrings() {
    std::vector<std::string> roots;
    for (const MountedDrive& drive : Drives()) roots.push_back(RootString(drive.letter));
    return roots;
}

int MountedDrives::DriveType(const std::string& root) {
    const std::vector<MountedDrive>& drives = Drives();
    const bool known = std::any_of(drives.begin(), drives.end(),
                                   [&](const MountedDrive& drive) { return RootString(drive.letter) == root; });
    return known ? kDriveRemovable : kDriveNoRootDir;
}

bool MountedDrives::CanOpenForReading(const std::string& containerPath) {
    const std::optional<std::string> path = LocalPath(containerPath);
    return path && CanOpenRegularFile(*path);
}

std::optional<SecureBytes> MountedDrives::ReadWholeFile(const std::string& containerPath,
                                                                      std::size_t maxBytes) {
    const std::optional<std::string> path = LocalPath(containerPath);
    if (!path) return std::nullopt;
    return ReadRegularFile(*path, maxBytes);
}

std::optional<std::string> MountedDrives::LocalPath(const std::string& containerPath) {
    const std::string prefix = kContainerPathPrefix;
    if (containerPath.size() <= kLetterIndex + 2 || containerPath.compare(0, prefix.size(), prefix) != 0 ||
        containerPath[kLetterIndex + 1] != ':' || containerPath[kLetterIndex + 2] != '\\') {
        return std::nullopt;
    }
    const MountedDrive* drive = DriveWithLetter(containerPath[kLetterIndex]);
    if (drive == nullptr) return std::nullopt;
    return PathOnDrive(*drive, containerPath.substr(kLetterIndex + 2));
}

const MountedDrive* MountedDrives::DriveWithLetter(char letter) {
    for (const MountedDrive& drive : Drives()) {
        if (drive.letter == letter) return &drive;
    }
    return nullptr;
}

}  // namespace Platform
