#include "platform/linux/block_devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iterator>
#include <vector>

#include "platform/linux/directory_entries.h"
#include "platform/regular_file.h"

namespace Platform {
namespace {

// sysfs attributes are at most a page long.
constexpr std::size_t kMaxAttributeBytes = 4096;

std::string ParentDirectory(const std::string& directory) {
    const std::size_t slash = directory.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return directory.substr(0, slash);
}

// The path with "." and empty parts dropped and each ".." taking away the part
// before it.
std::string FoldDots(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string folded;
    for (const std::string& part : parts) folded += "/" + part;
    return folded.empty() ? "/" : folded;
}

// The directory a sysfs link leads to. Its target is a plain path to a real
// directory ("../../devices/..."), with no link on the way, so one readlink
// and folding the dots give the real path, where realpath would read each
// part of the path in turn. Nothing when link is not a link.
std::optional<std::string> FollowSysfsLink(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    const std::string text(target, static_cast<std::size_t>(length));
    return FoldDots(text[0] == '/' ? text : ParentDirectory(link) + "/" + text);
}

template <class Bytes>
void DropTrailingNewline(Bytes& text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

std::optional<Base::SecureBytes> ReadAttribute(const std::string& path) {
    std::optional<Base::SecureBytes> value = ReadRegularFile(path, kMaxAttributeBytes);
    if (value) DropTrailingNewline(*value);
    return value;
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The real directory of the one slave of a device-mapper device; nothing for
// another device, or one with no slave or several.
std::optional<std::string> SoleSlave(const std::string& directory) {
    if (!IsDirectory(directory + "/dm")) return std::nullopt;
    const std::optional<std::vector<std::string>> slaves = EntryNames(directory + "/slaves");
    if (!slaves || slaves->size() != 1) return std::nullopt;
    return FollowSysfsLink(directory + "/slaves/" + slaves->front());
}

// True when directory lies strictly below root.
bool IsBelow(const std::string& directory, const std::string& root) {
    return !root.empty() && directory.size() > root.size() && directory.compare(0, root.size(), root) == 0 &&
           directory[root.size()] == '/';
}

}  // namespace

std::set<std::string> BlockDeviceNumbers(const std::string& sysRoot) {
    std::optional<std::vector<std::string>> names = EntryNames(sysRoot + "/dev/block");
    if (!names) return {};
    return {std::make_move_iterator(names->begin()), std::make_move_iterator(names->end())};
}

std::optional<std::string> DiskDirectory(const std::string& sysRoot, const std::string& device) {
    std::optional<std::string> directory = FollowSysfsLink(sysRoot + "/dev/block/" + device);
    for (int layer = 0; directory && layer < kMaxStackedDevices; ++layer) {
        std::optional<std::string> slave = SoleSlave(*directory);
        if (!slave) break;
        directory = std::move(slave);
    }
    if (!directory) return std::nullopt;
    if (CanOpenRegularFile(*directory + "/partition")) return ParentDirectory(*directory);
    return directory;
}

std::string DevicesRoot(const std::string& sysRoot) { return FoldDots(sysRoot + "/devices"); }

bool IsRemovableDisk(const std::string& diskDirectory) {
    const std::optional<Base::SecureBytes> flag = ReadAttribute(diskDirectory + "/removable");
    return flag && flag->size() == 1 && (*flag)[0] == '1';
}

Base::SecureBytes ReadSerialAbove(const std::string& devicesRoot, const std::string& diskDirectory) {
    // Looking for the USB device first costs one look per level on the way
    // up, where reading each level's serial as well would cost two.
    for (std::string directory = diskDirectory; IsBelow(directory, devicesRoot);
         directory = ParentDirectory(directory)) {
        if (CanOpenRegularFile(directory + "/idVendor")) {
            return ReadAttribute(directory + "/serial").value_or(Base::SecureBytes());
        }
    }
    for (std::string directory = diskDirectory; IsBelow(directory, devicesRoot);
         directory = ParentDirectory(directory)) {
        if (std::optional<Base::SecureBytes> serial = ReadAttribute(directory + "/serial")) return std::move(*serial);
    }
    return {};
}

}  // namespace Platform
