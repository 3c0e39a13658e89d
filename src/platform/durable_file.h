#pragma once
// Writing files that must survive a crash: a file is replaced so that a
// reader sees either the old content or the new, never a half-written file,
// even when the process or the power dies midway.

#include <cstddef>
#include <string>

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

    // Renames the temporary file over path and syncs the folder, so a reader
    // sees the old content or the new, never a mix. Throws SystemError when
    // the rename fails (the temporary file is then removed).
    void Commit();

private:
    std::string path_;
    std::string temporary_;
};

// StagedFile and Commit in one step.
void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access);

// Copies the file at path to a new file beside it named path + suffix (with
// "-2", "-3"... appended when that name is taken), synced to the device and
// readable by its owner only. Returns the name used; throws SystemError when
// the copy cannot be made.
std::string KeepCopy(const std::string& path, const std::string& suffix);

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
