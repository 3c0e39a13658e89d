// The removable drives on Windows as the companion tool sees them: the
// removable logical drives under their own letters, a folder on the drive of
// its letter, and how a file of such a drive is opened and its serial read.

#include "platform/mounted_drives.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/system_drives.h"
#include "platform/windows/drive_paths.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// The file system of the volume with that root ("NTFS", "FAT32", "exFAT");
// empty when Windows does not tell.
std::string FileSystemOf(const std::string& root) {
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(ToUtf16(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                                 sizeof name / sizeof name[0])) {
        return "";
    }
    return ToUtf8(name);
}

// The drive with that letter and root folder; its volume stands for its disk.
MountedDrive DriveOn(char letter, const std::string& folder) {
    return MountedDrive{letter, folder, VolumePath(letter), "", FileSystemOf(RootOf(letter)), ""};
}

}  // namespace

// The removable drives in letter order.
std::vector<MountedDrive> FindRemovableDrives() {
    std::vector<MountedDrive> drives;
    for (const char letter : SystemDrives()->RemovableDriveLetters()) drives.push_back(DriveOn(letter, RootOf(letter)));
    return drives;
}

// "E:" stands for the root of E: (not the current folder on it); any other
// folder is taken whole, relative ones from the current folder.
std::optional<MountedDrive> DriveForFolder(const std::string& folder) {
    std::string path = folder;
    if (path.size() == 2 && path[1] == ':') path += '\\';
    const std::wstring relative = ToUtf16(path);
    const DWORD needed = ::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> full(needed);
    const DWORD length = ::GetFullPathNameW(relative.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    path = ToUtf8(std::wstring_view(full.data(), length));
    const DWORD attributes = ::GetFileAttributesW(full.data());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    // A folder without a drive letter (a network share) has no drive for the host.
    if (path.size() < 3 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return std::nullopt;
    return DriveOn(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), path);
}

// A folder is a removable drive's root when it is the root of a removable
// drive, by its letter.
std::optional<MountedDrive> RemovableDriveAt(const std::string& folder) {
    const std::optional<MountedDrive> drive = DriveForFolder(folder);
    // DriveForFolder names the folder by its full path, "E:\" for a drive's root.
    constexpr std::size_t kRootLength = 3;
    if (!drive || drive->mountPoint.size() != kRootLength) return std::nullopt;
    for (MountedDrive& removable : FindRemovableDrives()) {
        if (removable.letter == drive->letter) return std::move(removable);
    }
    return std::nullopt;
}

// The host's own serial reading, for the drive's letter.
Base::SecureBytes SerialOfDrive(const MountedDrive& drive) { return SystemDrives()->DeviceSerial(drive.letter); }

const char kPathSeparator = '\\';

}  // namespace Platform
