// The removable drives on Linux: mounted file systems on removable disks,
// found in the mount table and sysfs and lettered from D; how a file of such
// a drive is opened and its serial read; and the host's drives made of them.

#include "platform/mounted_drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <set>

#include "platform/linux/block_devices.h"
#include "platform/linux/mount_table.h"
#include "platform/system_drives.h"

namespace Platform {
namespace {

// Where Linux tells the mounts of this process and the block devices.
constexpr char kMountInfoPath[] = "/proc/self/mountinfo";
constexpr char kSysRoot[] = "/sys";

std::string DeviceText(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// A mounted device and the sysfs directory of its disk.
struct MountDisk {
    std::string device;
    std::string diskDirectory;
};

// The disk behind a mount of device with source: the device's own, or, when
// sysfs does not know the device, that of the block device node named by an
// absolute source. knownDevices are the device numbers sysfs lists.
std::optional<MountDisk> DiskOfMount(const std::string& device, const std::string& source, const std::string& sysRoot,
                                     const std::set<std::string>& knownDevices) {
    if (knownDevices.count(device) != 0) {
        if (std::optional<std::string> disk = DiskDirectory(sysRoot, device)) return MountDisk{device, *disk};
    }
    struct stat status {};
    if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    const std::string sourceDevice = DeviceText(status.st_rdev);
    if (knownDevices.count(sourceDevice) == 0) return std::nullopt;
    if (std::optional<std::string> disk = DiskDirectory(sysRoot, sourceDevice)) return MountDisk{sourceDevice, *disk};
    return std::nullopt;
}

}  // namespace

std::vector<MountedDrive> FindRemovableDrives(const std::string& mountInfoPath, const std::string& sysRoot) {
    std::vector<MountedDrive> drives;
    std::set<std::string> devicesSeen;
    const std::string devicesRoot = DevicesRoot(sysRoot);
    const std::set<std::string> knownDevices = BlockDeviceNumbers(sysRoot);
    char nextLetter = kFirstDriveLetter;
    for (const MountEntry& mount : ReadMountTable(mountInfoPath)) {
        if (nextLetter > kLastDriveLetter) break;
        if (mount.root != "/") continue;
        const std::optional<MountDisk> disk = DiskOfMount(mount.device, mount.source, sysRoot, knownDevices);
        if (!disk || !devicesSeen.insert(disk->device).second) continue;
        if (!IsRemovableDisk(disk->diskDirectory)) continue;
        drives.push_back(
            {nextLetter++, mount.mountPoint, disk->diskDirectory, devicesRoot, mount.fileSystem, mount.superOptions});
    }
    return drives;
}

std::optional<MountedDrive> DriveForFolder(const std::string& folder, const std::string& mountInfoPath,
                                           const std::string& sysRoot) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    const std::string device = DeviceText(status.st_dev);
    MountEntry mount;
    for (const MountEntry& entry : ReadMountTable(mountInfoPath)) {
        if (entry.device == device) mount = entry;
    }
    const std::optional<MountDisk> disk = DiskOfMount(device, mount.source, sysRoot, BlockDeviceNumbers(sysRoot));
    return MountedDrive{kFirstDriveLetter,    folder,           disk ? disk->diskDirectory : "",
                        DevicesRoot(sysRoot), mount.fileSystem, mount.superOptions};
}

std::optional<MountedDrive> RemovableDriveAt(const std::string& folder, const std::string& mountInfoPath,
                                             const std::string& sysRoot) {
    struct stat wanted {};
    if (::stat(folder.c_str(), &wanted) != 0) return std::nullopt;
    for (MountedDrive& drive : FindRemovableDrives(mountInfoPath, sysRoot)) {
        struct stat root {};
        if (::stat(drive.mountPoint.c_str(), &root) == 0 && root.st_dev == wanted.st_dev &&
            root.st_ino == wanted.st_ino) {
            return std::move(drive);
        }
    }
    return std::nullopt;
}

std::vector<MountedDrive> FindRemovableDrives() { return FindRemovableDrives(kMountInfoPath, kSysRoot); }

std::optional<MountedDrive> DriveForFolder(const std::string& folder) {
    return DriveForFolder(folder, kMountInfoPath, kSysRoot);
}

std::optional<MountedDrive> RemovableDriveAt(const std::string& folder) {
    return RemovableDriveAt(folder, kMountInfoPath, kSysRoot);
}

Base::SecureBytes SerialOfDrive(const MountedDrive& drive) {
    if (drive.diskDirectory.empty()) return {};
    return ReadSerialAbove(drive.devicesRoot, drive.diskDirectory);
}

const char kPathSeparator = '/';

// The drives of this machine, read from the mount table and sysfs.
std::unique_ptr<DriveAccess> SystemDrives() {
    return std::make_unique<MountedDrives>([] { return FindRemovableDrives(); });
}

}  // namespace Platform
