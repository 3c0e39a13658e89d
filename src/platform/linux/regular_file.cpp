#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {
namespace {

// A file descriptor that is closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Opens path for reading without blocking and keeps it only when it is a regular file.
FileDescriptor OpenRegularFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FileDescriptor(-1);
    }
    return file;
}

}  // namespace

bool CanOpenRegularFile(const std::string& path) { return OpenRegularFile(path).get() >= 0; }

std::optional<SecureBytes> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    const FileDescriptor file = OpenRegularFile(path);
    if (file.get() < 0) return std::nullopt;

    // Read to the end rather than trusting the size the file system reports:
    // sysfs attributes report a page, and a file may change while it is read.
    // The bytes go straight into wiping memory (no stack copy), since a
    // drive's serial is read this way.
    constexpr std::size_t kBlockBytes = 4096;
    SecureBytes content;
    for (;;) {
        const std::size_t filled = content.size();
        content.resize(filled + kBlockBytes);
        const ssize_t count = ::read(file.get(), content.data() + filled, kBlockBytes);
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
