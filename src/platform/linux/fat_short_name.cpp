#include "platform/linux/fat_short_name.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/linux/file_descriptor.h"

namespace Platform {
namespace {

bool IsFatFileSystem(const std::string& fileSystem) { return fileSystem == "vfat" || fileSystem == "msdos"; }

bool Exists(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A name that stays one entry of the directory when appended to its path.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The text of one name the driver filled in; d_reclen is its length, bounded
// by the array in case the entry was not filled at all.
std::string NameOf(const __fat_dirent& entry) {
    const std::size_t length = entry.d_reclen < sizeof entry.d_name ? entry.d_reclen : 0;
    return std::string(entry.d_name, length);
}

// Lists directory with the FAT driver's readdir that gives both names of each
// entry (short name first, long name second, an empty long name when the
// entry has none), one entry per call, until the end or an error. The listing
// goes through a descriptor of its own, so the caller's keeps its position.
std::optional<std::string> ShortNameOf(int directory, const std::string& longName) {
    const FileDescriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (!listing.IsOpen()) return std::nullopt;
    for (;;) {
        __fat_dirent names[2] = {};
        const int listed = ::ioctl(listing.Get(), VFAT_IOCTL_READDIR_BOTH, names);
        if (listed < 0 && errno == EINTR) continue;
        if (listed <= 0) return std::nullopt;
        if (NameOf(names[1]) != longName) continue;
        const std::string shortName = NameOf(names[0]);
        if (!IsPlainName(shortName)) return std::nullopt;
        return shortName;
    }
}

}  // namespace

std::string OpenableEntryName(int directory, const std::string& name, const std::string& fileSystem) {
    if (!IsFatFileSystem(fileSystem) || Exists(directory, name)) return name;
    return ShortNameOf(directory, name).value_or(name);
}

}  // namespace Platform
