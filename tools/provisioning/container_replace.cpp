#include "provisioning/container_replace.h"

#include <cstring>
#include <string>

#include "keydrive/storage.h"
#include "platform/durable_file.h"

namespace Tool {
namespace {

// The container and its folder are the user's alone.
constexpr Platform::Access kContainerAccess = Platform::Access::OwnerOnly;

// Whether file is the container under the first name, the one the staged file stands for.
bool IsContainerFile(Platform::FileOnDrive file) {
    const Platform::FileOnDrive container = Container::ContainerFile(Container::ContainerName::Primary);
    return std::strcmp(file.folder, container.folder) == 0 && std::strcmp(file.name, container.name) == 0;
}

// The drive with a staged file in the place of its container: what the host's
// code reads as the container comes from the staged file, on the device.

class StagedContainerDrive final : public Platform::DriveAccess {
public:
    StagedContainerDrive(Platform::DriveAccess& drive, const Platform::StagedFile& staged)
        : drive_(drive), staged_(staged) {}

    std::vector<char> RemovableDriveLetters() override { return drive_.RemovableDriveLetters(); }
    bool HasFile(char, Platform::FileOnDrive file) override { return IsContainerFile(file); }
    std::optional<Base::SecureBytes> ReadFile(char, Platform::FileOnDrive file, std::size_t maxBytes) override {
        if (!IsContainerFile(file)) return std::nullopt;
        return staged_.ReadBack(maxBytes);
    }
    Base::SecureBytes DeviceSerial(char driveLetter) override { return drive_.DeviceSerial(driveLetter); }

private:
    Platform::DriveAccess& drive_;
    const Platform::StagedFile& staged_;
};

}  // namespace

int RemoveStagedLeftovers(const Platform::MountedDrive& drive) {
    if (!Platform::PathExists(Container::KeyFolderPath(drive))) return 0;
    int removed = 0;
    for (const Container::ContainerName name : Container::kContainerNames) {
        for (const std::string& leftover : Platform::StagedLeftovers(Container::ContainerFilePath(drive, name))) {
            removed += Platform::OverwriteAndRemove(leftover) ? 1 : 0;
        }
    }
    return removed;
}

void ReplaceContainer(const Platform::MountedDrive& drive, const std::vector<unsigned char>& ciphertext,
                      const ContainerCheck& check) {
    RemoveStagedLeftovers(drive);
    const std::string containerFile = Container::ContainerFilePath(drive, Container::ContainerName::Primary);
    Platform::MakeFolders(Container::KeyFolderPath(drive), kContainerAccess);
    Platform::StagedFile staged(containerFile, ciphertext.data(), ciphertext.size(), kContainerAccess);
    {
        Platform::MountedDrives drives({drive});
        StagedContainerDrive stagedDrive(drives, staged);
        check(stagedDrive, Container::KeyDrive{drive.letter, Container::ContainerName::Primary});
    }
    staged.Commit(Platform::StagedFile::Replaced::Overwritten);
    Platform::OverwriteAndRemove(Container::ContainerFilePath(drive, Container::ContainerName::Secondary));
}

}  // namespace Tool
