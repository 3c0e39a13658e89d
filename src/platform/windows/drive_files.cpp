// Files on a drive that may be hostile, on Windows: the drive's root, the
// folder and the file are each opened with FILE_FLAG_OPEN_REPARSE_POINT, so
// that a junction, a symbolic link or a mount point is opened itself rather
// than followed, and refused by its attributes; the folder and the file must
// also be on the root's volume (its serial number), which a link off the
// drive cannot be, even one swapped in between the steps.

#include "platform/mounted_drives.h"
#include "platform/windows/extended_path.h"
#include "platform/windows/file_reading.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace Platform {
namespace {

// The path of the entry name in folder ("E:\" or "C:\stick").
std::string EntryPath(const std::string& folder, const char* name) {
    return folder + (!folder.empty() && folder.back() == '\\' ? "" : "\\") + name;
}

// An entry opened as it is, a link included, denying other processes
// nothing; a folder (backup semantics) when folder is true. Its information
// in information.
OwnedHandle OpenEntry(const std::string& path, DWORD access, bool folder, BY_HANDLE_FILE_INFORMATION& information) {
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL);
    // The "\\?\" form keeps a name ending in dots, the key folder "...", as it is.
    OwnedHandle entry(::CreateFileW(WideExtendedPath(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr));
    if (!entry.IsOpen() || !::GetFileInformationByHandle(entry.Get(), &information)) return {};
    return entry;
}

// True for an entry that is no link and lies on the volume with serial
// volume, and is a folder when folder is true, a file otherwise.
bool IsPlainEntryOn(const BY_HANDLE_FILE_INFORMATION& information, DWORD volume, bool folder) {
    const bool isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && isFolder == folder &&
           information.dwVolumeSerialNumber == volume;
}

OwnedHandle OpenFileOnDrive(const MountedDrive& drive, const char* folderName, const char* name) {
    BY_HANDLE_FILE_INFORMATION root{};
    if (!OpenEntry(drive.mountPoint, FILE_READ_ATTRIBUTES, true, root).IsOpen()) return {};
    const std::string folderPath = EntryPath(drive.mountPoint, folderName);
    BY_HANDLE_FILE_INFORMATION folder{};
    const OwnedHandle folderHandle = OpenEntry(folderPath, FILE_READ_ATTRIBUTES, true, folder);
    if (!folderHandle.IsOpen() || !IsPlainEntryOn(folder, root.dwVolumeSerialNumber, true)) return {};
    BY_HANDLE_FILE_INFORMATION file{};
    OwnedHandle fileHandle = OpenEntry(EntryPath(folderPath, name), GENERIC_READ, false, file);
    // Only a file on a disk: not a device, pipe or console.
    if (!fileHandle.IsOpen() || ::GetFileType(fileHandle.Get()) != FILE_TYPE_DISK ||
        !IsPlainEntryOn(file, root.dwVolumeSerialNumber, false)) {
        return {};
    }
    return fileHandle;
}

}  // namespace

bool CanOpenFileOnDrive(const MountedDrive& drive, FileOnDrive file) {
    return OpenFileOnDrive(drive, file.folder, file.name).IsOpen();
}

std::optional<Base::SecureBytes> ReadFileOnDrive(const MountedDrive& drive, FileOnDrive file, std::size_t maxBytes) {
    const OwnedHandle opened = OpenFileOnDrive(drive, file.folder, file.name);
    if (!opened.IsOpen()) return std::nullopt;
    return ReadToEnd(opened, maxBytes);
}

}  // namespace Platform
