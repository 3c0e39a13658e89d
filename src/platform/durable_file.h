#pragma once
// Writing files that must survive a crash: a file is replaced so that a
// reader sees either the old content or the new, never a half-written file,
// even when the process or the power dies midway.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/secure_memory.h"

namespace Platform {

// Who may read a file or folder that is written.
enum class Access {
    OwnerOnly,      // only its owner (a key container and its folder)
    EveryoneReads,  // everyone reads it, its owner writes it (a browser manifest and its folders)
};

// On Windows the access is that of the folder the file is written in: a
// file takes the permissions its folder hands down.
//
// A file's new content, written beside it and not yet in place: the bytes
// sit in a temporary file in the same folder (path + ".tmp-XXXXXX"), flushed
// to the device. Commit renames it over path; a staged file that is never
// committed is removed, so a failure between the two leaves path as it was.
class StagedFile {
public:
    // Writes size bytes at data with the given access. Throws SystemError
    // naming the step that failed; the temporary file is then removed.
    StagedFile(const std::string& path, const void* data, std::size_t size, Access access);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The temporary file that holds the new content until Commit.
    const std::string& StagedPath() const { return temporary_; }

    // The staged content read back from the device, so that it can be checked
    // before it replaces anything; nothing when it cannot be read whole or
    // holds more than maxBytes bytes.
    std::optional<Base::SecureBytes> ReadBack(std::size_t maxBytes) const;

    // What becomes of the file that a commit replaces.
    enum class Replaced {
        Dropped,      // its blocks are freed as they are
        Overwritten,  // its bytes are overwritten with random bytes first (a key container)
    };

    // Renames the temporary file over path and syncs the folder, so a reader
    // sees the old content or the new, never a mix. Throws SystemError when
    // the rename fails (the temporary file is then removed), when the folder
    // cannot be synced (the rename may then not be on the device yet), or
    // when the replaced file was to be overwritten and could not be (the new
    // content is in place then).
    void Commit(Replaced replaced = Replaced::Dropped);

private:
    std::string path_;
    std::string temporary_;
};

// The temporary files a StagedFile for path left behind when its process was
// killed before it committed or removed them (path + ".tmp-" and more), in
// the order of their names. Throws SystemError when the folder cannot be
// listed.
std::vector<std::string> StagedLeftovers(const std::string& path);

// Overwrites the whole file at path with random bytes, flushes them to the
// device, removes the file and syncs its folder. Returns false when there is
// none; throws SystemError when a step fails. Flash memory may keep the old
// blocks all the same: its controller writes a changed block elsewhere.
bool OverwriteAndRemove(const std::string& path);

// Removes the folder at path when it is empty. Returns true when it was
// removed, false when it is missing or holds something.
bool RemoveEmptyFolder(const std::string& path);

// StagedFile and Commit in one step.
void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access);

// Creates the folder and its missing parents with the given access (less
// what the process's default permissions withhold; on Windows a new folder
// takes the permissions of its parent); folders that exist keep theirs. Throws SystemError when one cannot be created
// or a part is not a folder.
void MakeFolders(const std::string& path, Access access);

// True when a file or folder exists at path.
bool PathExists(const std::string& path);

// Removes the file at path. Returns false when there is none; throws
// SystemError when it exists but cannot be removed.
bool RemoveFile(const std::string& path);

// The folder that holds path: everything before its last separator ("."
// when it has none).
std::string FolderOf(const std::string& path);

}  // namespace Platform
