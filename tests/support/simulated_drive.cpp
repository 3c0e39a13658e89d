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

namespace {

constexpr char kBlockLinks[] = "/sys/dev/block";

// Enters a private mount namespace for this process and lays an empty tmpfs
// over /sys/dev/block. Returns why it failed, or the empty text.
std::string EnterPrivateMounts() {
    static std::string result = [] () -> std::string {
        if (::geteuid() != 0) return "the tests do not run as root";
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making mounts private: ") + std::strerror(errno);
        }
        if (::mount("simulated-sysfs", kBlockLinks, "tmpfs", 0, nullptr) != 0) {
            return std::string("mounting over /sys/dev/block: ") + std::strerror(errno);
        }
        return "";
    }();
    return result;
}

std::string DeviceNumber(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "";
    return std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
}

}  // namespace

bool RunningUnderCi() { return std::getenv("CI") != nullptr; }

SimulatedDrives::SimulatedDrives() : whyUnavailable_(EnterPrivateMounts()) {}

SimulatedDrives::~SimulatedDrives() {
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) ::umount2(mount->c_str(), MNT_DETACH);
    std::error_code ignored;
    for (const auto& link : std::filesystem::directory_iterator(kBlockLinks, ignored)) {
        std::filesystem::remove(link.path(), ignored);
    }
}

std::string SimulatedDrives::Plug(const std::string& serial) {
    const std::string name = "sd" + std::string(1, static_cast<char>('a' + drivesPlugged_++));
    const std::string root = work_ / ("drive-" + name);
    MakeDirectories(root);
    if (::mount("simulated-usb", root.c_str(), "tmpfs", 0, "size=16m") != 0) {
        ADD_FAILURE() << "cannot mount the simulated drive: " << std::strerror(errno);
        return root;
    }
    mounts_.push_back(root);
    FakeSysfs sysfs(work_ / ("sys-" + name), std::string(kBlockLinks));
    sysfs.Link(DeviceNumber(root), sysfs.AddDisk(name, true, serial + "\n"));
    return root;
}

void SimulatedDrives::Unplug(const std::string& root) {
    const std::string device = DeviceNumber(root);
    std::error_code ignored;
    std::filesystem::remove(std::string(kBlockLinks) + "/" + device, ignored);
    ::umount2(root.c_str(), MNT_DETACH);
}

std::string SimulatedDrives::KeyFolder(const std::string& root) {
    const std::string folder = root + "/...";
    MakeDirectories(folder);
    return folder;
}
