#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/directory_entries.h"
#include "platform/linux/file_descriptor.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "platform/system_random.h"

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

// Makes a rename or removal in folder durable. A file system that cannot
// sync a folder says so with EINVAL; it writes folder changes through, so
// that is no failure. Any other failure leaves the change perhaps not on the
// device.
void SyncFolder(const std::string& folder) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsOpen() || (::fsync(directory.Get()) != 0 && errno != EINVAL)) {
        throw SystemError("cannot sync the folder " + folder + ": " + Reason());
    }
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

// Overwrites the whole of an open file with random bytes, flushes them to the
// device and closes it; name tells the file in a message.
void OverwriteOpenFile(FileDescriptor& file, const std::string& name) {
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) throw SystemError("cannot overwrite " + name + ": " + Reason());
    std::vector<unsigned char> noise(static_cast<std::size_t>(status.st_size));
    FillRandom(noise.data(), noise.size());
    WriteAll(file.Get(), noise.data(), noise.size(), name);
    SyncAndClose(file, name);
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

std::optional<Base::SecureBytes> StagedFile::ReadBack(std::size_t maxBytes) const {
    return ReadRegularFile(temporary_, maxBytes);
}

void StagedFile::Commit(Replaced replaced) {
    // The file being replaced stays open through the rename: its blocks are
    // then still its own, and are overwritten through it once the new file
    // has taken its name, so there is no moment without a whole file.
    FileDescriptor old(-1);
    if (replaced == Replaced::Overwritten) {
        old = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!old.IsOpen() && errno != ENOENT) throw SystemError("cannot open " + path_ + ": " + Reason());
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw SystemError("cannot rename " + temporary_ + " to " + path_ + ": " + Reason());
    }
    temporary_.clear();
    SyncFolder(FolderOf(path_));
    if (old.IsOpen()) OverwriteOpenFile(old, "the old content of " + path_ + " (the new one is in place)");
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access) {
    StagedFile(path, data, size, access).Commit();
}

std::vector<std::string> StagedLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::optional<std::vector<std::string>> names = EntryNames(folder);
    if (!names) throw SystemError("cannot list the folder " + folder + ": " + Reason());
    const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
    std::vector<std::string> leftovers;
    for (const std::string& name : *names) {
        if (name.compare(0, prefix.size(), prefix) == 0) leftovers.emplace_back(folder).append("/").append(name);
    }
    std::sort(leftovers.begin(), leftovers.end());
    return leftovers;
}

bool OverwriteAndRemove(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen() && errno == ENOENT) return false;
    if (!file.IsOpen()) throw SystemError("cannot open " + path + ": " + Reason());
    OverwriteOpenFile(file, path);
    if (::unlink(path.c_str()) != 0) throw SystemError("cannot remove " + path + ": " + Reason());
    SyncFolder(FolderOf(path));
    return true;
}

bool RemoveEmptyFolder(const std::string& path) {
    if (::rmdir(path.c_str()) != 0) return false;
    SyncFolder(FolderOf(path));
    return true;
}

}  // namespace Platform
