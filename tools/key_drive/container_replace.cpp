/*
 * Replaces the primary container on a drive folder with new ciphertext, but only after a
 * caller-supplied check has examined the ciphertext as the host would read it. The ciphertext is
 * first written to a staged file under the container's path. StagedContainerDrive then presents
 * that staged file as the drive's primary container while passing the drive letters and device
 * serial through from the real drive. After check returns, the staged file is committed over the
 * primary container, and the secondary container is overwritten and removed. If check throws,
 * neither step runs.
 */
#include "key_drive/container_replace.h"

#include <string>

#include "container/storage.h"
#include "platform/durable_file.h"

namespace Tool {
namespace {

// The container and its folder are the user's alone.
constexpr Platform::Access kContainerAccess = Platform::Access::OwnerOnly;

// The drive with a staged file in the place of its container: what the host's
// code reads as the container comes from the staged file, on the device.
class StagedContainerDrive final : public Platform::DriveAccess {
public:
    // Holds references only, so drive and staged must outlive it; ReplaceContainer keeps it inside
    // an inner block that ends before the commit.
    StagedContainerDrive(Platform::DriveAccess& drive, const Platform::StagedFile& staged)
        : drive_(drive), staged_(staged) {}

    std::vector<char> RemovableDriveLetters() override { return drive_.RemovableDriveLetters(); }
    // Ignores the drive letter and reports a container only under the primary name, so a lookup
    // through this drive finds the staged file as the primary container.
    bool HasContainer(char, Platform::ContainerName name) override {
        return name == Platform::ContainerName::Primary;
    }
    std::optional<Platform::SecureBytes> ReadContainer(char, Platform::ContainerName name,
                                                       std::size_t maxBytes) override {
        // Under any other name there is nothing to read, so files already on the drive are never
        // read through this class.
        if (name != Platform::ContainerName::Primary) return std::nullopt;
        return staged_.ReadBack(maxBytes);
    }
    // Comes from the real device, so a container bound to the drive's serial is checked against
    // the serial it will actually meet.
    Platform::SecureBytes DeviceSerial(char driveLetter) override { return drive_.DeviceSerial(driveLetter); }

private:
    Platform::DriveAccess& drive_;
    const Platform::StagedFile& staged_;
};

}  // namespace

// Counts the leftovers that were overwritten and removed, across every container name; a failed
// removal adds 0, and a missing key folder returns 0 without looking further.
int RemoveStagedLeftovers(const Platform::MountedDrive& drive) {
    if (!Platform::PathExists(Platform::KeyFolderPath(drive))) return 0;
    int removed = 0;
    for (const Platform::ContainerName name : Platform::kContainerNames) {
        for (const std::string& leftover : Platform::StagedLeftovers(Platform::ContainerFilePath(drive, name))) {
            removed += Platform::OverwriteAndRemove(leftover) ? 1 : 0;
        }
    }
    return removed;
}

void ReplaceContainer(const Platform::MountedDrive& drive, const std::vector<unsigned char>& ciphertext,
                      const ContainerCheck& check) {
    // Clears staged files from earlier runs before a new one is created; the count is not used.
    RemoveStagedLeftovers(drive);
    const std::string containerFile = Platform::ContainerFilePath(drive, Platform::ContainerName::Primary);
    // The key folder has to exist before the staged file can be written under containerFile.
    Platform::MakeFolders(Platform::KeyFolderPath(drive), kContainerAccess);
    Platform::StagedFile staged(containerFile, ciphertext.data(), ciphertext.size(), kContainerAccess);
    {
        // Only this one drive is listed, so check can see no other drive.
        Platform::MountedDrives drives({drive});
        StagedContainerDrive stagedDrive(drives, staged);
        // If check throws, the block is left by the exception and the commit below never runs.
        check(stagedDrive, Container::KeyDrive{drive.letter, Platform::ContainerName::Primary});
    }
    staged.Commit(Platform::StagedFile::Replaced::Overwritten);
    // Runs only after a successful commit, so a failed check leaves any secondary container as it
    // was.
    Platform::OverwriteAndRemove(Platform::ContainerFilePath(drive, Platform::ContainerName::Secondary));
}

}  // namespace Tool
