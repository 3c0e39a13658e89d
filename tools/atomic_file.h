#pragma once
// Replacing a file so that a reader sees either the old content or the new,
// never a half-written file, even when the process or the power dies midway.

#include <string>
#include <sys/types.h>

namespace Tool {

// Writes size bytes at data to path: a temporary file in the same folder
// (path + ".tmp-XXXXXX") is written, flushed to the device, given mode and
// renamed over path, and the folder is synced. On failure the temporary file
// is removed, path is left as it was, and Failure names the step.
void ReplaceFile(const std::string& path, const void* data, std::size_t size, mode_t mode);

// Copies the file at path to a new file beside it named path + suffix (with
// "-2", "-3"... appended when that name is taken), synced to the device.
// Returns the name used; throws Failure when the copy cannot be made.
std::string KeepCopy(const std::string& path, const std::string& suffix);

// Creates the folder and its missing parents with mode (less the umask).
// Throws Failure when one cannot be created or a part is not a folder.
void MakeFolders(const std::string& path, mode_t mode);

// True when path names an existing file or folder (symbolic links followed).
bool Exists(const std::string& path);

}  // namespace Tool
