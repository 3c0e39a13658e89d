// Finding the key drive: the mount table and sysfs read from a fake tree, the
// key folder layout on real folders, and the device serial behind a drive.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <string>

#include "container/drive_identity.h"
#include "container/key_drive.h"
#include "fake_sysfs.h"
#include "key_container.h"
#include "platform/module_directory.h"
#include "platform/mount_table.h"
#include "platform/mounted_drives.h"
#include "temp_dir.h"

namespace {

using Platform::MountedDrive;
using Platform::MountedDrives;

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// Each mountinfo line yields the device as major:minor, the root inside the filesystem, and the
// mount point. The optional field master:1 sits before the " - " separator. Octal escapes decode
// as \040 to a space, \011 to a tab, \012 to a newline and \134 to a backslash. "short line" has
// too few fields and is dropped, which leaves two entries.
TEST(MountTable, ReadsDeviceRootAndMountPointWithEscapesDecoded) {
    const auto entries = Platform::ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw\n"
        "37 35 8:17 / /media/my\\040stick\\011tab\\012nl\\134bs rw - vfat /dev/sdb1 rw\n"
        "short line\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, "98:0");
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, "/mnt2");
    EXPECT_EQ(entries[1].mountPoint, "/media/my stick\ttab\nnl\\bs");
}

// Only two of the six mounts become drives. sda is not removable, /bound does not mount the
// filesystem's root, /media/again repeats device 8:17, and tmpfs 0:50 has no sysfs link. The
// partition sdb1 resolves to its parent disk, and letters go from D upward in mount order.
TEST(RemovableDrives, LettersRemovableDisksInMountOrder) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    const std::string stick = sysfs.AddDisk("sdb", true, "STICK\n");
    sysfs.Link("8:17", sysfs.AddPartition(stick, "sdb1"));
    sysfs.Link("8:0", sysfs.AddDisk("sda", false, std::nullopt));
    const std::string wholeDisk = sysfs.AddDisk("sdc", true, std::nullopt);
    sysfs.Link("8:32", wholeDisk);
    WriteFile(tree / "mountinfo",
              "21 1 8:0 / / rw - ext4 /dev/sda rw\n"                       // fixed disk
              "22 1 8:17 /sub /bound rw - vfat /dev/sdb1 rw\n"              // not the filesystem's root
              "23 1 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"   // partition of a stick
              "24 1 8:17 / /media/again rw - vfat /dev/sdb1 rw\n"           // same device again
              "25 1 0:50 / /tmp rw - tmpfs tmpfs rw\n"                      // no block device
              "26 1 8:32 / /media/whole rw - vfat /dev/sdc rw\n");          // whole-disk stick

    const auto drives = Platform::FindRemovableDrives(tree / "mountinfo", tree / "sys");

    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'D');
    EXPECT_EQ(drives[0].mountPoint, "/media/usb stick");
    EXPECT_EQ(drives[0].diskDirectory, stick);
    EXPECT_EQ(drives[1].letter, 'E');
    EXPECT_EQ(drives[1].mountPoint, "/media/whole");
    EXPECT_EQ(drives[1].diskDirectory, wholeDisk);
}

// A mount table that cannot be read yields an empty list rather than an error.
TEST(RemovableDrives, UnreadableMountTableMeansNoDrives) {
    EXPECT_TRUE(Platform::FindRemovableDrives("/nonexistent/mountinfo", "/sys").empty());
}

// Kind 2 maps to the primary name and kind 1 to the secondary name. Any other kind gives the empty
// text. The letter always follows the four-character prefix \\?\, so it sits at index 4.
TEST(ContainerPath, PutsTheLetterAtIndexFour) {
    EXPECT_EQ(Container::ContainerPath('E', 2), "\\\\?\\E:\\...\\" + kPrimaryName);
    EXPECT_EQ(Container::ContainerPath('D', 1), "\\\\?\\D:\\...\\" + kSecondaryName);
    EXPECT_EQ(Container::ContainerPath('D', 3), "");
    EXPECT_EQ(Container::ContainerPath('Q', 2)[4], 'Q');
}

// LocalPath swaps the lettered prefix for that drive's mount point and backslashes for slashes. An
// unknown letter or an empty path gives nullopt.
TEST(ContainerPath, TranslatesToTheDrivesMountPoint) {
    MountedDrives drives({{'D', "/media/stick", ""}});
    EXPECT_EQ(drives.LocalPath(Container::ContainerPath('D', 2)), "/media/stick/.../" + kPrimaryName);
    EXPECT_EQ(drives.LocalPath(Container::ContainerPath('E', 2)), std::nullopt);
    EXPECT_EQ(drives.LocalPath(""), std::nullopt);
}

// Two drive folders D and E, each laid out by the case.
struct LayoutCase {
    const char* what;
    std::function<void(const TempDir&)> layOut;
    char expectedLetter;  // '0' for no key drive
    // The kind uses the same numbers as ContainerPath: 2 for the primary name, 1 for the secondary
    // name, and 0 when no drive is found.
    int expectedKind;
};

// Creates the parent folders first, because the container sits one folder deep under the drive
// root.
void PutFile(const std::string& path) {
    MakeDirectories(path.substr(0, path.find_last_of('/')));
    WriteFile(path, "ciphertext");
}

TEST(LocateKeyDrive, FollowsTheLayoutRules) {
    const LayoutCase cases[] = {
        {"nothing anywhere", [](const TempDir&) {}, '0', 0},
        {"primary name on D", [](const TempDir& t) { PutFile(t / "D/.../" + kPrimaryName); }, 'D', 2},
        {"secondary name on E", [](const TempDir& t) { PutFile(t / "E/.../" + kSecondaryName); }, 'E', 1},
        {"both names on one drive: primary wins",
         [](const TempDir& t) {
             PutFile(t / "D/.../" + kSecondaryName);
             PutFile(t / "D/.../" + kPrimaryName);
         },
         'D', 2},
        {"containers on D and E: D wins",
         [](const TempDir& t) {
             PutFile(t / "D/.../" + kSecondaryName);
             PutFile(t / "E/.../" + kPrimaryName);
         },
         'D', 1},
        {"another file name only", [](const TempDir& t) { PutFile(t / "D/.../key.bin"); }, '0', 0},
        {"folder with four full stops", [](const TempDir& t) { PutFile(t / "D/..../" + kPrimaryName); }, '0', 0},
        {"folder with two full stops", [](const TempDir& t) { PutFile(t / "D/../" + kPrimaryName); }, '0', 0},
        {"a directory under the container name",
         [](const TempDir& t) { MakeDirectories(t / "D/.../" + kPrimaryName); }, '0', 0},
        {"a FIFO under the container name, a file on E",
         [](const TempDir& t) {
             MakeDirectories(t / "D/...");
             ::mkfifo((t / "D/.../" + kPrimaryName).c_str(), 0600);
             PutFile(t / "E/.../" + kPrimaryName);
         },
         'E', 2},
    };
    // Taken together, the cases show the rules. An earlier letter beats a better name on a later
    // drive, and within one drive the primary name beats the secondary. The folder must be named
    // exactly "...", and only a regular file counts, so a directory or FIFO under the name lets
    // the search move on to E.
    for (const LayoutCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TempDir root;
        MakeDirectories(root / "D");
        MakeDirectories(root / "E");
        testCase.layOut(root);
        // The third field, the disk directory, is left empty because locating a container looks
        // only at mount points.
        MountedDrives drives({{'D', root / "D", ""}, {'E', root / "E", ""}});

        const auto keyDrive = Container::LocateKeyDrive(drives);

        EXPECT_EQ(keyDrive ? keyDrive->letter : '0', testCase.expectedLetter);
        if (keyDrive) {
            EXPECT_EQ(keyDrive->containerKind, testCase.expectedKind);
        }
    }
}

// Drive A is never chosen, so B wins even though A comes first and holds a primary container.
TEST(LocateKeyDrive, SkipsDriveAEvenWhenItHoldsAContainer) {
    TempDir root;
    PutFile(root / "A/.../" + kPrimaryName);
    PutFile(root / "B/.../" + kPrimaryName);
    MountedDrives drives({{'A', root / "A", ""}, {'B', root / "B", ""}});
    const auto keyDrive = Container::LocateKeyDrive(drives);
    ASSERT_TRUE(keyDrive);
    EXPECT_EQ(keyDrive->letter, 'B');
}

struct SerialCase {
    const char* what;
    std::optional<std::string> serialFile;  // the device's "serial" file, if any
    std::string expected;
};

// Each case traces one rule. The serial keeps at most 127 characters (200 S give 127), keeps
// blanks, drops one trailing newline only, and stops at the first zero byte. No serial file gives
// an empty result.
TEST(DeviceSerial, ReadsTheUsbDevicesSerialAboveTheDisk) {
    const SerialCase cases[] = {
        {"a USB stick's serial", std::string("4C530001231120115142\n"), "4C530001231120115142"},
        {"200 characters keep 127", std::string(200, 'S') + "\n", std::string(127, 'S')},
        {"blanks are kept", std::string("  AB 12  \n"), "  AB 12  "},
        {"only one trailing newline is dropped", std::string("AB\n\n"), "AB\n"},
        {"cut at a zero byte", std::string("AB\0CD\n", 6), "AB"},
        {"no serial anywhere", std::nullopt, ""},
    };
    for (const SerialCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TempDir tree;
        FakeSysfs sysfs(tree / "sys");
        const std::string disk = sysfs.AddDisk("sdb", true, testCase.serialFile);
        // The mount point is irrelevant here; the serial comes from the sysfs disk directory given
        // as the third field.
        MountedDrives drives({{'D', tree.Path(), disk}});

        const Platform::SecureBytes serial = Container::ReadDeviceSerial(drives, 'D');

        EXPECT_EQ(std::string(serial.begin(), serial.end()), testCase.expected);
    }
}

TEST(DeviceSerial, LetterWithoutDriveGivesEmptySerial) {
    MountedDrives drives(std::vector<MountedDrive>{});
    EXPECT_TRUE(Container::ReadDeviceSerial(drives, 'E').empty());
}

// DriveForFolder stats the folder and takes its device number as major:minor. It then follows the
// sysfs link of that name to the disk, so the test links the temporary folder's own device to a
// fake disk.
TEST(DeviceSerial, FolderDriveFindsTheDiskOfItsDevice) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    struct stat status {};
    ASSERT_EQ(::stat(tree.Path().c_str(), &status), 0);
    const std::string device = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    sysfs.Link(device, sysfs.AddDisk("sdb", true, std::string("FOLDER-SERIAL\n")));

    const auto drive = Platform::DriveForFolder(tree.Path(), tree / "sys");
    ASSERT_TRUE(drive);
    MountedDrives drives({*drive});

    // The drive built from the folder is read back under letter D.
    const Platform::SecureBytes serial = Container::ReadDeviceSerial(drives, 'D');
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "FOLDER-SERIAL");
}

// The cut happens only at a '/' past index 0. "/drivesign-host" has its separator at index 0, and
// a bare name has none, so both give the empty text.
TEST(ModuleDirectory, CutsAtTheLastSeparatorAfterIndexZero) {
    EXPECT_EQ(Platform::DirectoryOfProgram("/opt/drivesign/bin/drivesign-host"), "/opt/drivesign/bin");
    EXPECT_EQ(Platform::DirectoryOfProgram("/drivesign-host"), "");
    EXPECT_EQ(Platform::DirectoryOfProgram("drivesign-host"), "");
    EXPECT_EQ(Platform::DirectoryOfProgram(""), "");
}

}  // namespace
