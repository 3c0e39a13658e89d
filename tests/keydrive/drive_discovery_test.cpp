// Finding the key drive: the key folder layout on real folders, and the device
// serial behind a drive, read from a fake sysfs tree.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <string>

#include "keydrive/drive_identity.h"
#include "keydrive/key_drive.h"
#include "fake_sysfs.h"
#include "key_container.h"
#include "platform/mounted_drives.h"
#include "temp_dir.h"

namespace {

using Platform::MountedDrive;
using Platform::MountedDrives;

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// The path is the mount point, the key folder "..." and the file name; a trailing slash on the
// mount point is dropped, so "/media/stick/" gives "/media/stick/..." and the root gives "/.../".
TEST(ContainerFilePath, IsInTheKeyFolderOfTheMountPoint) {
    EXPECT_EQ(Container::ContainerFilePath({'D', "/media/stick", ""}, Container::ContainerName::Primary),
              "/media/stick/.../" + kPrimaryName);
    EXPECT_EQ(Container::ContainerFilePath({'D', "/", ""}, Container::ContainerName::Secondary),
              "/.../" + kSecondaryName);
    EXPECT_EQ(Container::KeyFolderPath({'D', "/media/stick/", ""}), "/media/stick/...");
}

// Two drive folders D and E, each laid out by the case.
struct LayoutCase {
    const char* what;
    std::function<void(const TempDir&)> layOut;
    char expectedLetter;  // '0' for no key drive
    Container::ContainerName expectedKind;
};

constexpr Container::ContainerName kPrimary = Container::ContainerName::Primary;
constexpr Container::ContainerName kSecondary = Container::ContainerName::Secondary;

// Creates the parent folders first, so a case can put a file into a key folder that does not exist
// yet.
void PutFile(const std::string& path) {
    MakeDirectories(path.substr(0, path.find_last_of('/')));
    WriteFile(path, "ciphertext");
}

TEST(FindKeyDrive, FollowsTheLayoutRules) {
    // Only a regular file named with a container name, inside a folder named exactly "...",
    // counts; on one drive the primary name beats the secondary, and a directory or FIFO under the
    // name is passed over, so the search goes on to E.
    const LayoutCase cases[] = {
        {"nothing anywhere", [](const TempDir&) {}, '0', kPrimary},
        {"primary name on D", [](const TempDir& t) { PutFile(t / "D/.../" + kPrimaryName); }, 'D', kPrimary},
        {"secondary name on E", [](const TempDir& t) { PutFile(t / "E/.../" + kSecondaryName); }, 'E', kSecondary},
        {"both names on one drive: primary wins",
         [](const TempDir& t) {
             PutFile(t / "D/.../" + kSecondaryName);
             PutFile(t / "D/.../" + kPrimaryName);
         },
         'D', kPrimary},
        {"containers on D and E: D wins",
         [](const TempDir& t) {
             PutFile(t / "D/.../" + kSecondaryName);
             PutFile(t / "E/.../" + kPrimaryName);
         },
         'D', kSecondary},
        {"another file name only", [](const TempDir& t) { PutFile(t / "D/.../key.bin"); }, '0', kPrimary},
        {"folder with four full stops", [](const TempDir& t) { PutFile(t / "D/..../" + kPrimaryName); }, '0', kPrimary},
        {"folder with two full stops", [](const TempDir& t) { PutFile(t / "D/../" + kPrimaryName); }, '0', kPrimary},
        {"a directory under the container name", [](const TempDir& t) { MakeDirectories(t / "D/.../" + kPrimaryName); },
         '0', kPrimary},
        {"a FIFO under the container name, a file on E",
         [](const TempDir& t) {
             MakeDirectories(t / "D/...");
             ::mkfifo((t / "D/.../" + kPrimaryName).c_str(), 0600);
             PutFile(t / "E/.../" + kPrimaryName);
         },
         'E', kPrimary},
    };
    for (const LayoutCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // A fresh folder tree for each case, so no file is seen by a later case.
        TempDir root;
        MakeDirectories(root / "D");
        MakeDirectories(root / "E");
        testCase.layOut(root);
        // Each drive has a letter, a mount point and an empty disk, so only the folder layout
        // decides.
        MountedDrives drives({{'D', root / "D", ""}, {'E', root / "E", ""}});

        const auto keyDrive = Container::FindKeyDrive(drives);

        EXPECT_EQ(keyDrive ? keyDrive->keyDriveLetter : '0', testCase.expectedLetter);
        if (keyDrive) {
            EXPECT_EQ(keyDrive->containerKind, testCase.expectedKind);
        }
    }
}

// Letter A is never searched, so B is found though both drives hold a primary container.
TEST(FindKeyDrive, SkipsDriveAEvenWhenItHoldsAContainer) {
    TempDir root;
    PutFile(root / "A/.../" + kPrimaryName);
    PutFile(root / "B/.../" + kPrimaryName);
    MountedDrives drives({{'A', root / "A", ""}, {'B', root / "B", ""}});
    const auto keyDrive = Container::FindKeyDrive(drives);
    ASSERT_TRUE(keyDrive);
    EXPECT_EQ(keyDrive->keyDriveLetter, 'B');
}

struct SerialCase {
    const char* what;
    std::optional<std::string> serialFile;  // the device's "serial" file, if any
    std::string expected;
};

TEST(DeviceSerial, ReadsTheUsbDevicesSerialAboveTheDisk) {
    // At most 127 characters are kept, only one trailing newline is dropped, blanks stay, and the
    // text ends at a zero byte; a stick without a serial file gives an empty serial rather than
    // that of a device further up.
    const SerialCase cases[] = {
        {"a USB stick's serial", std::string("4C530001231120115142\n"), "4C530001231120115142"},
        {"200 characters keep 127", std::string(200, 'S') + "\n", std::string(127, 'S')},
        {"blanks are kept", std::string("  AB 12  \n"), "  AB 12  "},
        {"only one trailing newline is dropped", std::string("AB\n\n"), "AB\n"},
        {"cut at a zero byte", std::string("AB\0CD\n", 6), "AB"},
        {"no serial on the stick: never the root hub's", std::nullopt, ""},
    };
    for (const SerialCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TempDir tree;
        FakeSysfs sysfs(tree / "sys");
        const std::string disk = sysfs.AddDisk("sdb", true, testCase.serialFile);
        // The fourth field is the devices root, which bounds the upward search for a serial file.
        MountedDrives drives({{'D', tree.Path(), disk, sysfs.DevicesRoot()}});

        const Base::SecureBytes serial = Container::ReadDeviceSerial(drives, 'D');

        EXPECT_EQ(std::string(serial.begin(), serial.end()), testCase.expected);
    }
}

// From the card's disk the nearest serial file wins, so "0x1234abcd" beats FURTHER-UP; the bare
// disk has none below the devices root, and those at the root, in sys and beyond the tree are
// ignored, giving an empty serial.
TEST(DeviceSerial, WithoutUsbDeviceTheNearestSerialBelowTheDevicesRootCounts) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    // An SD card: the card reports its serial, no USB device above it.
    const std::string card = sysfs.DevicesRoot() + "/platform/mmc0/mmc0:0001";
    const std::string disk = card + "/block/mmcblk0";
    MakeDirectories(disk);
    WriteFile(card + "/serial", "0x1234abcd\n");
    WriteFile(sysfs.DevicesRoot() + "/platform/serial", "FURTHER-UP\n");
    // A disk with no serial below the devices root, and serial files at and above it.
    const std::string bare = sysfs.DevicesRoot() + "/virtual/block/sdz";
    MakeDirectories(bare);
    WriteFile(sysfs.DevicesRoot() + "/serial", "AT-THE-ROOT\n");
    WriteFile(tree / "sys/serial", "ABOVE\n");
    WriteFile(tree / "serial", "FAR-ABOVE\n");
    MountedDrives drives(
        {{'D', tree.Path(), disk, sysfs.DevicesRoot()}, {'E', tree.Path(), bare, sysfs.DevicesRoot()}});

    const Base::SecureBytes cardSerial = Container::ReadDeviceSerial(drives, 'D');
    const Base::SecureBytes bareSerial = Container::ReadDeviceSerial(drives, 'E');

    EXPECT_EQ(std::string(cardSerial.begin(), cardSerial.end()), "0x1234abcd");
    EXPECT_EQ(std::string(bareSerial.begin(), bareSerial.end()), "");
}

TEST(DeviceSerial, LetterWithoutDriveGivesEmptySerial) {
    // With no drives, any letter gives an empty serial.
    MountedDrives drives(std::vector<MountedDrive>{});
    EXPECT_TRUE(Container::ReadDeviceSerial(drives, 'E').empty());
}

TEST(DeviceSerial, FolderDriveFindsTheDiskOfItsDevice) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    struct stat status {};
    ASSERT_EQ(::stat(tree.Path().c_str(), &status), 0);
    // The folder's own device numbers as major:minor; the link makes them lead to the fake disk
    // with serial FOLDER-SERIAL.
    const std::string device = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    sysfs.Link(device, sysfs.AddDisk("sdb", true, std::string("FOLDER-SERIAL\n")));

    // A mountinfo line: mount id, parent id, major:minor, root, mount point, mount options, the
    // dash separator, file system type, source, then super options, which become
    // fileSystemOptions.
    WriteFile(tree / "mountinfo", "60 1 " + device + " / " + tree.Path() + " rw - vfat /dev/sdb1 rw,fmask=0022\n");
    // The folder's mount is found in the given mountinfo and its disk through the given sys tree;
    // the serial is then asked for under letter D.
    const auto drive = Platform::DriveForFolder(tree.Path(), tree / "mountinfo", tree / "sys");
    ASSERT_TRUE(drive);
    MountedDrives drives({*drive});

    const Base::SecureBytes serial = Container::ReadDeviceSerial(drives, 'D');
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "FOLDER-SERIAL");
    EXPECT_EQ(drive->fileSystem, "vfat");
    EXPECT_EQ(drive->fileSystemOptions, "rw,fmask=0022");
}

}  // namespace
