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

// The host's own list: the removable drives in letter order, without A:,
// which the host never looks at.
std::vector<MountedDrive> FindRemovableDrives() {
    std::vector<MountedDrive> drives;
    for (const char letter : SystemDrives()->RemovableDriveLetters()) {
        if (MayBeKeyDrive(letter)) drives.push_back(DriveOn(letter, RootOf(letter)));
    }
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

// The host's own serial reading, for the drive's letter.
SecureBytes MountedDrives::DeviceSerial(char driveLetter) {
    if (DriveWithLetter(driveLetter) == nullptr) return {};
    return SystemDrives()->DeviceSerial(driveLetter);
}

const char kPathSeparator = '\\';

}  // namespace Platform
