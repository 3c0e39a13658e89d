#pragma once
// The one owner of a Linux file descriptor: closed when it goes out of scope.

#include <unistd.h>

namespace Platform {

class FileDescriptor {
public:
    // Takes over fd; a negative fd stands for none.
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }

    // Closes the descriptor now. Returns false when close reports an error
    // (some file systems report a failed write only there); true when there
    // was nothing to close.
    bool Close() noexcept {
        if (fd_ < 0) return true;
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0;
    }

private:
    int fd_;
};

}  // namespace Platform
