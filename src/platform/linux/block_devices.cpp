#include "platform/block_devices.h"

#include <climits>
#include <cstdlib>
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

}  // namespace

std::optional<std::string> DiskDirectory(const std::string& sysRoot, const std::string& device) {
    const std::optional<std::string> directory = RealPath(sysRoot + "/dev/block/" + device);
    if (!directory) return std::nullopt;
    if (CanOpenRegularFile(*directory + "/partition")) return ParentDirectory(*directory);
    return directory;
}

bool IsRemovableDisk(const std::string& diskDirectory) {
    std::optional<SecureBytes> flag =
        ReadRegularFile(diskDirectory + "/removable", kMaxAttributeBytes);
    if (!flag) return false;
    DropTrailingNewline(*flag);
    return flag->size() == 1 && (*flag)[0] == '1';
}

SecureBytes ReadSerialAbove(const std::string& diskDirectory) {
    std::string directory = diskDirectory;
    for (;;) {
        std::optional<SecureBytes> serial = ReadRegularFile(directory + "/serial", kMaxAttributeBytes);
        if (serial) {
            DropTrailingNewline(*serial);
            return std::move(*serial);
        }
        if (directory == "/" || directory.empty()) return {};
        directory = ParentDirectory(directory);
    }
}

}  // namespace Platform
