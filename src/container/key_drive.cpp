#include "container/key_drive.h"

namespace Container {

std::string ContainerFileName(int containerKind) {
    switch (containerKind) {
        case kContainerKindPrimary:
            return "924a98573ce1437bc75432a647f27508";
        case kContainerKindSecondary:
            return "58997e3b246cf818a99aac71e6565fcbce80d075";
        default:
            return "";
    }
}

std::string ContainerPath(char driveLetter, int containerKind) {
    const std::string name = ContainerFileName(containerKind);
    if (name.empty()) return "";
    return std::string("\\\\?\\") + driveLetter + ":\\..." + "\\" + name;
}

std::optional<KeyDrive> LocateKeyDrive(Platform::DriveAccess& drives) {
    for (const std::string& root : drives.LogicalDriveStrings()) {
        if (root.empty()) continue;
        // Drive A: is never a key drive; the test is a plain search for the
        // character, as the drive logic has always made it.
        if (root.find('A') != std::string::npos) continue;
        if (drives.DriveType(root) != Platform::kDriveRemovable) continue;
        for (const int kind : {kContainerKindPrimary, kContainerKindSecondary}) {
            if (drives.CanOpenForReading(ContainerPath(root[0], kind))) return KeyDrive{root[0], kind};
        }
    }
    return std::nullopt;
}

}  // namespace Container
