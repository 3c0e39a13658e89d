#include "platform/block_devices.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/regular_file.h"

namespace Platform {
namespace {

// sysfs attributes are at most a page long.
constexpr std::size_t kMaxAttributeBytes = 4096;

std::optional<std::string> RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string ParentDirectory(const std::string& directory) {
    const std::size_t slash = directory.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return directory.substr(0, slash);
}

template <class Bytes>
void DropTrailingNewline(Bytes& text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

std::optional<SecureBytes> ReadAttribute(const std::string& path) {
    std::optional<SecureBytes> value = ReadRegularFile(path, kMaxAttributeBytes);
    if (value) DropTrailingNewline(*value);
    return value;
}

// One lstat: whether anything is at path, without following a link there.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The real directory of the one slave of a device-mapper device; nothing for
// another device, or one with no slave or several.
std::optional<std::string> SoleSlave(const std::string& directory) {
    if (!IsDirectory(directory + "/dm")) return std::nullopt;
    std::error_code error;
    std::optional<std::string> slave;
    std::filesystem::directory_iterator entry(directory + "/slaves", error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (slave) return std::nullopt;
        slave = entry->path().string();
    }
    if (error || !slave) return std::nullopt;
    return RealPath(*slave);
}

// True when directory lies strictly below root.
bool IsBelow(const std::string& directory, const std::string& root) {
    return !root.empty() && directory.size() > root.size() && directory.compare(0, root.size(), root) == 0 &&
           directory[root.size()] == '/';
}

}  // namespace

std::optional<std::string> DiskDirectory(const std::string& sysRoot, const std::string& device) {
    // Most mounts are of devices that sysfs does not know (proc, tmpfs and
    // the like): one lstat says so, where resolving the path would look at
    // each of its parts in turn.
    const std::string link = sysRoot + "/dev/block/" + device;
    if (!Exists(link)) return std::nullopt;
    std::optional<std::string> directory = RealPath(link);
    for (int layer = 0; directory && layer < kMaxStackedDevices; ++layer) {
        std::optional<std::string> slave = SoleSlave(*directory);
        if (!slave) break;
        directory = std::move(slave);
    }
    if (!directory) return std::nullopt;
    if (CanOpenRegularFile(*directory + "/partition")) return ParentDirectory(*directory);
    return directory;
}

std::string DevicesRoot(const std::string& sysRoot) { return RealPath(sysRoot + "/devices").value_or(""); }

bool IsRemovableDisk(const std::string& diskDirectory) {
    const std::optional<SecureBytes> flag = ReadAttribute(diskDirectory + "/removable");
    return flag && flag->size() == 1 && (*flag)[0] == '1';
}

SecureBytes ReadSerialAbove(const std::string& devicesRoot, const std::string& diskDirectory) {
    std::optional<SecureBytes> nearest;
    for (std::string directory = diskDirectory; IsBelow(directory, devicesRoot);
         directory = ParentDirectory(directory)) {
        std::optional<SecureBytes> serial = ReadAttribute(directory + "/serial");
        if (CanOpenRegularFile(directory + "/idVendor")) return serial ? std::move(*serial) : SecureBytes();
        if (serial && !nearest) nearest = std::move(serial);
    }
    return nearest ? std::move(*nearest) : SecureBytes();
}

}  // namespace Platform
