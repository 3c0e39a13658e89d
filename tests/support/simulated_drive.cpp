/*
 * Stages removable USB key drives for tests inside a private mount namespace of the test process.
 * The constructor enters that namespace once per process and covers /sys/dev/block and
 * /sys/devices with empty tmpfs. Each Plug or PlugNtfs then mounts a file system at a new folder
 * under the work folder, takes the device number the mount table shows for it, and has AddStick
 * build a disk, a partition and a link for that number inside the covering tmpfs. linkedDevices_
 * keeps each root's number for Unplug, while mounts_ and loopDevices_ record what the destructor
 * undoes.
 */
#include "simulated_drive.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host_process.h"

namespace {

// kSysRoot is the root handed to FakeSysfs; the other two are the folders covered by tmpfs and
// emptied again by the destructor.
constexpr char kSysRoot[] = "/sys";
constexpr char kBlockLinks[] = "/sys/dev/block";
constexpr char kDevices[] = "/sys/devices";

// Device numbers of the block device nodes made as mount sources; sysfs of
// the namespace knows only what the drives link, so any free number works.
constexpr unsigned kSourceNodeMajor = 259;
constexpr unsigned kFirstSourceNodeMinor = 100;

// Enters a private mount namespace for this process and lays empty tmpfs
// over /sys/dev/block and /sys/devices. Returns why it failed, or the empty text.
std::string EnterPrivateMounts() {
    // The lambda runs only on the first call. Later SimulatedDrives objects in the same process
    // get the stored result without unsharing again, so all of them share one namespace.
    static std::string result = []() -> std::string {
        if (::geteuid() != 0) return "the tests do not run as root";
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        // Marks every mount below / private, recursively, so the tmpfs mounts made next stay in
        // this namespace instead of propagating to the host's mount table.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making mounts private: ") + std::strerror(errno);
        }
        for (const char* folder : {kBlockLinks, kDevices}) {
            if (::mount("simulated-sysfs", folder, "tmpfs", 0, nullptr) != 0) {
                return std::string("mounting over ") + folder + ": " + std::strerror(errno);
            }
        }
        return "";
    }();
    return result;
}

// Gives "MAJOR:MINOR" of the file system that holds path (st_dev, not a node's st_rdev), in the
// form /sys/dev/block names devices; it is empty when stat fails.
std::string DeviceNumber(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "";
    return std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
}

// Errors are ignored: a folder that cannot be opened gives an end iterator, so nothing is removed.
void RemoveContents(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// The first of the paths that is an executable file; empty when none is.
std::string FindProgram(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

}  // namespace

// Only presence counts, so CI set to the empty text still counts as CI.
bool RunningUnderCi() { return std::getenv("CI") != nullptr; }

SimulatedDrives::SimulatedDrives() : whyUnavailable_(EnterPrivateMounts()) {}

SimulatedDrives::~SimulatedDrives() {
    // Mounts are detached lazily in reverse order of mounting, and only after that the loop
    // devices, which the ntfs-3g mounts hold open.
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) ::umount2(mount->c_str(), MNT_DETACH);
    for (const std::string& loop : loopDevices_)
        RunProgram({FindProgram({"/usr/sbin/losetup", "/sbin/losetup"}), "-d", loop}, "");
    // When the namespace could not be set up, nothing covers the real sysfs folders, so they are
    // left untouched.
    if (Available()) {
        RemoveContents(kBlockLinks);
        RemoveContents(kDevices);
    }
}

void SimulatedDrives::AddStick(const std::string& name, const std::string& serial, const std::string& device,
                               bool deviceMapper) {
    FakeSysfs sysfs(kSysRoot, std::string(kBlockLinks));
    const std::string partition = sysfs.AddPartition(sysfs.AddDisk(name, true, serial + "\n"), name + "1");
    sysfs.Link(device,
               deviceMapper ? sysfs.AddDeviceMapper("dm-" + std::to_string(drivesPlugged_), partition) : partition);
}

std::string SimulatedDrives::Plug(const std::string& serial, Mounting mounting) {
    const std::string name = "sd" + std::string(1, static_cast<char>('a' + drivesPlugged_++));
    const std::string root = work_ / ("drive-" + name);
    MakeDirectories(root);
    std::string source = "simulated-usb";
    // drivesPlugged_ was already incremented for the name. The first drive is sda with minor 100 +
    // 1 = 101, and AddStick names its device-mapper device dm-1.
    const unsigned nodeMinor = kFirstSourceNodeMinor + static_cast<unsigned>(drivesPlugged_);
    if (mounting == Mounting::SourceNode) {
        // The node only names the mount source. tmpfs ignores its source, so the mount below does
        // not open it.
        source = work_ / ("dev-" + name + "1");
        if (::mknod(source.c_str(), S_IFBLK | 0600, makedev(kSourceNodeMajor, nodeMinor)) != 0) {
            ADD_FAILURE() << "cannot make the block device node " << source << ": " << std::strerror(errno);
        }
    }
    if (::mount(source.c_str(), root.c_str(), "tmpfs", 0, "size=16m") != 0) {
        ADD_FAILURE() << "cannot mount the simulated drive: " << std::strerror(errno);
        // The root is returned unmounted and without a sysfs link; a caller can detect this by
        // checking whether it is a mount point.
        return root;
    }
    mounts_.push_back(root);
    // A tmpfs has an anonymous device number; linked, it stands for the partition.
    const std::string device = mounting == Mounting::SourceNode
                                   ? std::to_string(kSourceNodeMajor) + ":" + std::to_string(nodeMinor)
                                   : DeviceNumber(root);
    AddStick(name, serial, device, mounting == Mounting::DeviceMapper);
    // Kept so that Unplug can find which /sys/dev/block link to remove.
    linkedDevices_[root] = device;
    return root;
}

std::string SimulatedDrives::PlugNtfs(const std::string& serial, std::string& why) {
    const std::string mkntfs = FindProgram({"/usr/sbin/mkntfs", "/sbin/mkntfs"});
    const std::string ntfs3g = FindProgram({"/usr/bin/ntfs-3g", "/bin/ntfs-3g"});
    const std::string losetup = FindProgram({"/usr/sbin/losetup", "/sbin/losetup"});
    // Checked before a letter is taken, so a machine without the tools does not shift the names of
    // later drives.
    if (mkntfs.empty() || ntfs3g.empty() || losetup.empty()) {
        why = "mkntfs, ntfs-3g or losetup is not installed";
        return "";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "no /dev/fuse";
        return "";
    }
    const std::string name = "sd" + std::string(1, static_cast<char>('a' + drivesPlugged_++));
    const std::string image = work_ / ("ntfs-" + name + ".img");
    const std::string root = work_ / ("drive-" + name);
    MakeDirectories(root);
    WriteFile(image, "");
    // Grows the empty file to a 16 MiB image for mkntfs to format.
    std::filesystem::resize_file(image, 16 * 1024 * 1024);
    const ProgramRun format = RunProgram({mkntfs, "-F", "-f", "-q", "-L", "KEYDRIVE", image}, "");
    if (format.exitStatus != 0) {
        why = "mkntfs failed: " + format.errors;
        return "";
    }
    const ProgramRun attach = RunProgram({losetup, "--find", "--show", image}, "");
    if (attach.exitStatus != 0 || attach.output.empty()) {
        why = "no loop device: " + attach.errors;
        return "";
    }
    // losetup --show prints the chosen device path followed by a newline, so only the first line
    // is kept.
    const std::string loop = attach.output.substr(0, attach.output.find('\n'));
    // Recorded before mounting, so the destructor detaches the loop device even when ntfs-3g then
    // fails.
    loopDevices_.push_back(loop);
    const ProgramRun mount = RunProgram({ntfs3g, loop, root}, "");
    if (mount.exitStatus != 0) {
        why = "ntfs-3g failed: " + mount.errors;
        return "";
    }
    mounts_.push_back(root);
    // A fuseblk mount carries the number of its block device, the loop device.
    const std::string device = DeviceNumber(root);
    AddStick(name, serial, device, false);
    linkedDevices_[root] = device;
    return root;
}

void SimulatedDrives::Unplug(const std::string& root) {
    std::error_code ignored;
    // Removing the link makes the device number unknown to the simulated sysfs. The lazy unmount
    // then detaches the file system even while files on it are still open.
    std::filesystem::remove(std::string(kBlockLinks) + "/" + linkedDevices_[root], ignored);
    ::umount2(root.c_str(), MNT_DETACH);
}

std::string SimulatedDrives::KeyFolder(const std::string& root) {
    // The folder is created when missing; an existing one is left as it is.
    const std::string folder = root + "/...";
    MakeDirectories(folder);
    return folder;
}
