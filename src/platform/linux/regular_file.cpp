#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/file_descriptor.h"
#include "platform/linux/file_reading.h"

namespace Platform {
namespace {

// Opens path for reading without blocking and keeps it only when it is a regular file.
FileDescriptor OpenRegularFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FileDescriptor(-1);
    }
    return file;
}

}  // namespace

bool CanOpenRegularFile(const std::string& path) { return OpenRegularFile(path).IsOpen(); }

std::optional<Base::SecureBytes> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    const FileDescriptor file = OpenRegularFile(path);
    if (!file.IsOpen()) return std::nullopt;
    return ReadToEnd(file, maxBytes);
}

std::optional<Base::SecureBytes> ReadToEnd(const FileDescriptor& file, std::size_t maxBytes) {
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || status.st_size < 0 ||
        static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return std::nullopt;
    }
    constexpr std::size_t kBlockBytes = 4096;
    // A read into what is left of the buffer when that is still worth a
    // read: the read that finds the end of a small file then needs no
    // second, larger buffer (nor the copy and the wiping of the first).
    constexpr std::size_t kLeastReadBytes = 512;
    Base::SecureBytes content;
    for (;;) {
        const std::size_t filled = content.size();
        const std::size_t spare = content.capacity() - filled;
        const std::size_t wanted = spare >= kLeastReadBytes ? std::min(spare, kBlockBytes) : kBlockBytes;
        content.resize(filled + wanted);
        const ssize_t count = ::read(file.Get(), content.data() + filled, wanted);
        if (count < 0 && errno == EINTR) {
            content.resize(filled);
            continue;
        }
        if (count < 0) return std::nullopt;
        content.resize(filled + static_cast<std::size_t>(count));
        if (count == 0) return content;
        if (content.size() > maxBytes) return std::nullopt;
    }
}

}  // namespace Platform
