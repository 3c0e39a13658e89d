/*
 * Replaces files so that a reader sees either the old content or the new one. StagedFile writes
 * the bytes to a uniquely named temporary file beside the target, flushes it to the device and
 * sets its mode; Commit renames it over the target and syncs the folder, and the destructor
 * removes the temporary file whenever Commit has not succeeded. ReplaceFile is staging plus commit
 * in one call, and KeepCopy writes a copy under a name not yet taken. Every error is raised as a
 * Failure carrying the strerror text of errno.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace Tool {
namespace {

// Must be called before any other call can change errno.
std::string Reason() { return std::strerror(errno); }

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAll(int fd, const unsigned char* bytes, std::size_t size, const std::string& path) {
    // write may write fewer bytes than asked, so the loop advances until all are written; an
    // interrupted call (EINTR) is retried.
    while (size > 0) {
        const ssize_t count = ::write(fd, bytes, size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw Failure("cannot write " + path + ": " + Reason());
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

// Flushes the file to the device and closes it; a close error counts, since
// some file systems report a failed write only there.
void SyncAndClose(int fd, const std::string& path) {
    const bool synced = ::fsync(fd) == 0;
    // errno is kept because close may change it; when both calls fail, the fsync error is the one
    // reported.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced) errno = syncError;
    if (!synced || !closed) throw Failure("cannot write " + path + ": " + Reason());
}

// Makes a rename in folder durable. Some file systems (vfat) cannot sync a
// folder; the rename has happened all the same, so that is not an error.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a new file at path, created exclusively; removes it on failure.
void WriteNewFile(const std::string& path, int fd, const unsigned char* bytes, std::size_t size) {
    // A failed write leaves fd open, so it is closed here before the file is unlinked.
    try {
        WriteAll(fd, bytes, size, path);
    } catch (const Failure&) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    // SyncAndClose closes fd even when it throws, so only the unlink is left to do.
    try {
        SyncAndClose(fd, path);
    } catch (const Failure&) {
        ::unlink(path.c_str());
        throw;
    }
}

// Reads in 64 KiB chunks until end of file and keeps the whole file in memory.
std::vector<unsigned char> ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot read " + path + ": " + Reason());
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const std::string reason = Reason();
            ::close(fd);
            throw Failure("cannot read " + path + ": " + reason);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

StagedFile::StagedFile(const std::string& path, const void* data, std::size_t size, mode_t mode)
    : path_(path), temporary_(path + ".tmp-XXXXXX") {
    // mkostemp replaces the six X's in temporary_ in place and creates the file exclusively, so an
    // existing file is never reused.
    const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) throw Failure("cannot create a file in " + FolderOf(path_) + ": " + Reason());
    WriteNewFile(temporary_, fd, static_cast<const unsigned char*>(data), size);
    // vfat has no modes to set; only a failure elsewhere matters.
    if (::chmod(temporary_.c_str(), mode) != 0 && errno != EPERM) {
        const std::string reason = Reason();
        ::unlink(temporary_.c_str());
        throw Failure("cannot set the mode of " + temporary_ + ": " + reason);
    }
}

// Commit clears temporary_, so after a successful commit nothing is removed; if the constructor
// threw, the destructor never runs.
StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedFile::Commit() {
    // On failure temporary_ keeps its name and the destructor removes the staged file, leaving
    // path untouched.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw Failure("cannot rename " + temporary_ + " to " + path_ + ": " + Reason());
    }
    temporary_.clear();
    SyncFolder(FolderOf(path_));
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size, mode_t mode) {
    // The unnamed StagedFile is destroyed at the end of this statement, which removes the
    // temporary file if Commit threw.
    StagedFile(path, data, size, mode).Commit();
}

std::string KeepCopy(const std::string& path, const std::string& suffix) {
    const std::vector<unsigned char> bytes = ReadWhole(path);
    // Tries path + suffix, then "-2" to "-100"; O_EXCL means an existing copy is never
    // overwritten, and a new copy gets mode 0600.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string copy = path + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw Failure("cannot create " + copy + ": " + Reason());
        WriteNewFile(copy, fd, bytes.data(), bytes.size());
        SyncFolder(FolderOf(copy));
        return copy;
    }
    throw Failure("cannot find a free name for a copy of " + path);
}

void MakeFolders(const std::string& path, mode_t mode) {
    // The search starts at index 1 so that a leading "/" gives no empty prefix: "/a/b" tries "/a",
    // then "/a/b" when find returns npos.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status {};
        if (::stat(part.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) throw Failure(part + " is not a folder");
        } else if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            throw Failure("cannot create the folder " + part + ": " + Reason());
        }
        if (slash == std::string::npos) return;
    }
}

bool Exists(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link whose target is missing counts as not existing.
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace Tool
