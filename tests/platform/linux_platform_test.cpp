// The Linux side of the platform layer: the mount table and sysfs read from a
// fake tree, the files of mounted drives on real folders, and the program's
// folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_sysfs.h"
#include "key_container.h"
#include "platform/module_directory.h"
#include "platform/linux/mount_table.h"
#include "platform/mounted_drives.h"
#include "temp_dir.h"

namespace {

using Platform::MountedDrives;

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// A mountinfo line reads: ID, parent ID, MAJ:MIN, root, mount point, options, optional fields,
// "-", filesystem type, source, superblock options. A line with too few fields, like "short line",
// is expected to yield no entry at all.
TEST(MountTable, ReadsDeviceRootAndMountPointWithEscapesDecoded) {
    const auto entries = Platform::ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw\n"
        "37 35 8:17 / /media/my\\040stick\\011tab\\012nl\\134bs rw - vfat /dev/sdb1 rw\n"
        "short line\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, "98:0");
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, "/mnt2");
    // \040, \011, \012 and \134 are the octal escapes mountinfo uses for space, tab, newline and
    // backslash; each must come back as its single byte.
    EXPECT_EQ(entries[1].mountPoint, "/media/my stick\ttab\nnl\\bs");
    EXPECT_EQ(entries[0].fileSystem, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/root");
    EXPECT_EQ(entries[1].fileSystem, "vfat");
    EXPECT_EQ(entries[1].superOptions, "rw");
}

// The number of optional fields varies (none, or "shared:7 master:2"), so the type, source and
// superblock options can only be found by locating the "-" separator, not by counting positions.
TEST(MountTable, FindsTheFieldsAfterTheSeparatorBehindOptionalFields) {
    const auto entries = Platform::ParseMountInfo(
        "40 35 0:52 / /media/u/KEY rw,nosuid shared:7 master:2 - fuseblk /dev/sdb1 rw,user_id=0,allow_other\n"
        "41 35 0:53 / /media/u/EX rw - exfat /dev/my\\040disk rw,keep_last_dots\n"
        "42 35 0:54 / /media/u/none rw\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fileSystem, "fuseblk");
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
    EXPECT_EQ(entries[0].superOptions, "rw,user_id=0,allow_other");
    EXPECT_EQ(entries[1].source, "/dev/my disk");
    EXPECT_EQ(entries[1].superOptions, "rw,keep_last_dots");
    // Unlike the two-word line of the previous test, a line that has the first six fields but no
    // separator still yields an entry, with the fields after the separator left empty.
    EXPECT_EQ(entries[2].fileSystem, "");
    EXPECT_EQ(entries[2].source, "");
}

TEST(RemovableDrives, LettersRemovableDisksInMountOrder) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    const std::string stick = sysfs.AddDisk("sdb", true, "STICK\n");
    // The link points at the partition, which has no "removable" file of its own. The drive is
    // still expected to report the disk folder above it.
    sysfs.Link("8:17", sysfs.AddPartition(stick, "sdb1"));
    sysfs.Link("8:0", sysfs.AddDisk("sda", false, std::nullopt));
    const std::string wholeDisk = sysfs.AddDisk("sdc", true, std::nullopt);
    sysfs.Link("8:32", wholeDisk);
    WriteFile(tree / "mountinfo",
              "21 1 8:0 / / rw - ext4 /dev/sda rw\n"                       // fixed disk
              "22 1 8:17 /sub /bound rw - vfat /dev/sdb1 rw\n"             // not the filesystem's root
              "23 1 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"  // partition of a stick
              "24 1 8:17 / /media/again rw - vfat /dev/sdb1 rw\n"          // same device again
              "25 1 0:50 / /tmp rw - tmpfs tmpfs rw\n"                     // no block device
              "26 1 8:32 / /media/whole rw - vfat /dev/sdc rw\n");         // whole-disk stick

    const auto drives = Platform::FindRemovableDrives(tree / "mountinfo", tree / "sys");

    // Traced: 21 is sda, which is not removable; 22 has root /sub, not "/"; 23 gives D; 24 repeats
    // device 8:17; 25 has no dev/block link; 26 is a removable whole disk and gives E. Letters
    // start at D and follow mount order.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, 'D');
    EXPECT_EQ(drives[0].mountPoint, "/media/usb stick");
    EXPECT_EQ(drives[0].diskDirectory, stick);
    EXPECT_EQ(drives[1].letter, 'E');
    EXPECT_EQ(drives[1].mountPoint, "/media/whole");
    EXPECT_EQ(drives[1].diskDirectory, wholeDisk);
}

// The kernel's links are relative ("../../devices/..."); the disk is the
// directory they lead to, and the serial above it is found from there.
TEST(RemovableDrives, FollowsTheKernelsRelativeLinks) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    const std::string stick = sysfs.AddDisk("sdb", true, "RELATIVE\n");
    const std::string partition = sysfs.AddPartition(stick, "sdb1");
    // A link relative to the dev/block folder, as the kernel writes them, which must be resolved
    // from that folder rather than from the working directory.
    sysfs.Link("8:17", std::filesystem::relative(partition, tree / "sys/dev/block").string());
    // Resolved from dev/block, "../.." reaches the sys root and "./dev/.." returns there, so this
    // reaches the same partition through "." and ".." segments.
    sysfs.Link("8:18", "../.././dev/../devices/" + std::filesystem::relative(partition, sysfs.DevicesRoot()).string());
    WriteFile(tree / "mountinfo",
              "70 1 8:17 / /media/key rw - ext4 /dev/sdb1 rw\n"
              "71 1 8:18 / /media/dots rw - ext4 /dev/sdb2 rw\n");

    const auto drives = Platform::FindRemovableDrives(tree / "mountinfo", tree / "sys");

    // Both mounts are kept although they lead to the same disk: what the previous test dropped was
    // a repeated device number, and here 8:17 and 8:18 differ.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].diskDirectory, stick);
    EXPECT_EQ(drives[1].diskDirectory, stick);
    const Base::SecureBytes serial = Platform::SerialOfDrive(drives[0]);
    // The serial file holds "RELATIVE\n" on the USB device above the disk; the trailing newline
    // must not reach the returned serial.
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "RELATIVE");
}

TEST(RemovableDrives, DeviceMapperWithOneSlaveStandsForTheSlavesDisk) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    const std::string stick = sysfs.AddDisk("sdb", true, "STICK\n");
    const std::string partition = sysfs.AddPartition(stick, "sdb1");
    // AddDeviceMapper writes "0" into the mapper's own "removable" file. The drive is still found,
    // so removability must come from the disk reached through "slaves".
    sysfs.Link("253:0", sysfs.AddDeviceMapper("dm-0", partition));
    // An LVM volume inside the unlocked container: two layers down to the stick.
    sysfs.Link("253:1", sysfs.AddDeviceMapper("dm-1", sysfs.DevicesRoot() + "/virtual/block/dm-0"));
    // Striped over two sticks: no single disk behind it.
    const std::string other = sysfs.AddPartition(sysfs.AddDisk("sdc", true, "OTHER\n"), "sdc1");
    // AddDeviceMapper gives dm-2 the partition as its first slave; the symlink below adds a
    // second, so "slaves" holds two entries.
    const std::string striped = sysfs.AddDeviceMapper("dm-2", partition);
    std::filesystem::create_directory_symlink(other, striped + "/slaves/sdc1");
    sysfs.Link("253:2", striped);
    WriteFile(tree / "mountinfo",
              "30 1 253:0 / /media/crypt rw - ext4 /dev/mapper/luks-1 rw\n"
              "31 1 253:1 / /media/lvm rw - ext4 /dev/mapper/vg-key rw\n"
              "32 1 253:2 / /media/striped rw - ext4 /dev/mapper/vg-striped rw\n");

    const auto drives = Platform::FindRemovableDrives(tree / "mountinfo", tree / "sys");

    // Traced: 253:0 has one slave and leads to the stick; 253:1 leads to dm-0 and then to the
    // stick; 253:2 has two slaves and so no single disk, and is dropped.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].mountPoint, "/media/crypt");
    EXPECT_EQ(drives[0].diskDirectory, stick);
    EXPECT_EQ(drives[0].fileSystem, "ext4");
    EXPECT_EQ(drives[1].mountPoint, "/media/lvm");
    EXPECT_EQ(drives[1].diskDirectory, stick);
    const Base::SecureBytes serial = Platform::SerialOfDrive(drives[0]);
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "STICK");
}

// FUSE mounts carry an anonymous device number (major 0), so the source path is used instead: if
// it names a block device node, that node's device number (8:17 here) is looked up under
// dev/block.
TEST(RemovableDrives, AnonymousDeviceNumberCountsAsTheBlockDeviceItsSourceNames) {
    TempDir tree;
    FakeSysfs sysfs(tree / "sys");
    const std::string stick = sysfs.AddDisk("sdb", true, "STICK\n");
    sysfs.Link("8:17", sysfs.AddPartition(stick, "sdb1"));
    const std::string node = tree / "sdb1";
    // Creating a block device node needs the privilege to call mknod. Without it this test fails
    // rather than being skipped.
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0600, makedev(8, 17)), 0) << "mknod needs root";
    WriteFile(node + "-file", "");
    WriteFile(tree / "mountinfo",
              "50 1 0:61 / /media/fuse rw - fuseblk " + node +
                  " rw,user_id=1000\n"  // the stick
                  "51 1 0:62 / /media/again rw - fuse.exfat " +
                  node +
                  " rw\n"  // same stick again
                  "52 1 0:63 / /media/file rw - fuse.sshfs " +
                  node +
                  "-file rw\n"                                            // not a device node
                  "53 1 0:64 / /media/relative rw - fuseblk sdb1 rw\n");  // not a path

    const auto drives = Platform::FindRemovableDrives(tree / "mountinfo", tree / "sys");

    // Of the four mounts, only 50 counts: 51 repeats the stick's device, 52 names a regular file,
    // and 53 has a source that is not an absolute path.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].mountPoint, "/media/fuse");
    EXPECT_EQ(drives[0].diskDirectory, stick);
}

TEST(RemovableDrives, UnreadableMountTableMeansNoDrives) {
    // A mount table that cannot be opened is not an error; the result is simply empty.
    EXPECT_TRUE(Platform::FindRemovableDrives("/nonexistent/mountinfo", "/sys").empty());
}

TEST(MountedDrives, AnswerOnlyForTheirOwnLetters) {
    const Platform::FileOnDrive primary{"...", kPrimaryName.c_str()};
    const Platform::FileOnDrive secondary{"...", kSecondaryName.c_str()};
    TempDir root;
    MakeDirectories(root / "...");
    WriteFile(root / ".../" + kPrimaryName, "ciphertext");
    // One drive lettered D whose files are looked up under the temporary folder; no other letter
    // is known to this object.
    MountedDrives drives({{'D', root.Path(), ""}});
    EXPECT_EQ(drives.RemovableDriveLetters(), std::vector<char>{'D'});
    EXPECT_TRUE(drives.HasFile('D', primary));
    EXPECT_FALSE(drives.HasFile('D', secondary));
    EXPECT_FALSE(drives.HasFile('E', primary));
    EXPECT_EQ(drives.ReadFile('D', primary, 10), Base::ToSecureBytes("ciphertext"));
    // The third argument is an upper bound on the file's size: the 10-byte file fits 10 but not 9,
    // and a file that is too big yields nothing rather than a cut-off read.
    EXPECT_FALSE(drives.ReadFile('D', primary, 9));
    EXPECT_FALSE(drives.ReadFile('E', primary, 10));
}

TEST(ModuleDirectory, CutsAtTheLastSeparatorAfterIndexZero) {
    EXPECT_EQ(Platform::DirectoryOfProgram("/opt/drivesign/bin/drivesign-host"), "/opt/drivesign/bin");
    // The only separator is at index 0, so the result is empty rather than "/".
    EXPECT_EQ(Platform::DirectoryOfProgram("/drivesign-host"), "");
    EXPECT_EQ(Platform::DirectoryOfProgram("drivesign-host"), "");
    EXPECT_EQ(Platform::DirectoryOfProgram(""), "");
}

}  // namespace
