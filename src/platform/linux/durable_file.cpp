#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/file_descriptor.h"
#include "platform/system_error.h"

namespace Platform {
namespace {

std::string Reason() { return std::strerror(errno); }

mode_t FileMode(Access access) { return access == Access::OwnerOnly ? 0600 : 0644; }

void WriteAll(int fd, const unsigned char* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t count = ::write(fd, bytes, size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SystemError("cannot write " + path + ": " + Reason());
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

// Flushes the file to the device and closes it; a close error counts, since
// some file systems report a failed write only there.
void SyncAndClose(FileDescriptor& file, const std::string& path) {
    const bool synced = ::fsync(file.Get()) == 0;
    const int syncError = errno;
    const bool closed = file.Close();
    if (!synced) errno = syncError;
    if (!synced || !closed) throw SystemError("cannot write " + path + ": " + Reason());
}

// Makes a rename in folder durable. Some file systems (vfat) cannot sync a
// folder; the rename has happened all the same, so that is not an error.
void SyncFolder(const std::string& folder) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen()) ::fsync(directory.Get());
}

// Writes a new file at path, created exclusively as file; removes it on failure.
void WriteNewFile(const std::string& path, FileDescriptor file, const unsigned char* bytes, std::size_t size) {
    try {
        WriteAll(file.Get(), bytes, size, path);
        SyncAndClose(file, path);
    } catch (const SystemError&) {
        file.Close();
        ::unlink(path.c_str());
        throw;
    }
}

std::vector<unsigned char> ReadWhole(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) throw SystemError("cannot read " + path + ": " + Reason());
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(file.Get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw SystemError("cannot read " + path + ": " + Reason());
        if (count == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

}  // namespace

StagedFile::StagedFile(const std::string& path, const void* data, std::size_t size, Access access)
    : path_(path), temporary_(path + ".tmp-XXXXXX") {
    FileDescriptor file(::mkostemp(temporary_.data(), O_CLOEXEC));
    if (!file.IsOpen()) throw SystemError("cannot create a file in " + FolderOf(path_) + ": " + Reason());
    WriteNewFile(temporary_, std::move(file), static_cast<const unsigned char*>(data), size);
    // vfat has no modes to set; only a failure elsewhere matters.
    if (::chmod(temporary_.c_str(), FileMode(access)) != 0 && errno != EPERM) {
        const std::string reason = Reason();
        ::unlink(temporary_.c_str());
        throw SystemError("cannot set the mode of " + temporary_ + ": " + reason);
    }
}

StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedFile::Commit() {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw SystemError("cannot rename " + temporary_ + " to " + path_ + ": " + Reason());
    }
    temporary_.clear();
    SyncFolder(FolderOf(path_));
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access) {
    StagedFile(path, data, size, access).Commit();
}

std::string KeepCopy(const std::string& path, const std::string& suffix) {
    const std::vector<unsigned char> bytes = ReadWhole(path);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string copy = path + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        FileDescriptor file(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode(Access::OwnerOnly)));
        if (!file.IsOpen() && errno == EEXIST) continue;
        if (!file.IsOpen()) throw SystemError("cannot create " + copy + ": " + Reason());
        WriteNewFile(copy, std::move(file), bytes.data(), bytes.size());
        SyncFolder(FolderOf(copy));
        return copy;
    }
    throw SystemError("cannot find a free name for a copy of " + path);
}

}  // namespace Platform
