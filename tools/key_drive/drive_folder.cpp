/*
 * Helpers for a folder that is to hold a key drive: they find the mounted drive for the folder,
 * read its device serial through the host's lookup, say why its file system cannot hold the key
 * folder "...", and turn the file system name and the serial into printable text.
 */
#include "key_drive/drive_folder.h"

#include <cstdio>

#include "container/drive_identity.h"
#include "cli/tool_error.h"

namespace Tool {

Platform::MountedDrive DriveAt(const std::string& folder) {
    std::optional<Platform::MountedDrive> drive = Platform::DriveForFolder(folder);
    // DriveForFolder finding nothing is reported as Failure, naming the folder.
    if (!drive) throw Failure(folder + " is not a folder");
    return *drive;
}

Platform::SecureBytes HostDeviceSerial(const Platform::MountedDrive& drive) {
    // ReadDeviceSerial looks drives up by letter, so this one drive is wrapped in a drive list of
    // its own.
    Platform::MountedDrives drives({drive});
    return Container::ReadDeviceSerial(drives, drive.letter);
}

// Returns an empty string when nothing limits the file system. vfat is always refused, and exFAT
// depends on whether keep_last_dots is among its mount options.
std::string KeyFolderLimit(const Platform::MountedDrive& drive) {
    constexpr char kWhatWorks[] = "use a drive formatted NTFS or ext4, or exFAT mounted with keep_last_dots for reading";
    if (drive.fileSystem == "vfat") {
        return std::string("on vfat (FAT32) Linux strips the trailing dots of every name, so the key folder \"...\" "
                           "can be neither read nor created here; ") + kWhatWorks;
    }
    if (drive.fileSystem != "exfat") return "";
    // The commas make only a whole option match: "rw,keep_last_dots" becomes
    // ",rw,keep_last_dots,", which contains ",keep_last_dots,", while an option "keep_last_dots2"
    // would not match.
    const std::string options = "," + drive.fileSystemOptions + ",";
    if (options.find(",keep_last_dots,") != std::string::npos) {
        return "on exFAT mounted with keep_last_dots Linux reads the key folder \"...\" but cannot create it; "
               "create it on a drive formatted NTFS or ext4 (or on Windows)";
    }
    return std::string("on exFAT mounted without keep_last_dots Linux strips the trailing dots of every name, so the "
                       "key folder \"...\" can be neither read nor created here; ") + kWhatWorks;
}

std::string FileSystemName(const Platform::MountedDrive& drive) {
    return drive.fileSystem.empty() ? "unknown" : drive.fileSystem;
}

// Keeps printable ASCII and escapes everything else as \xHH in upper-case hex. The backslash
// itself is escaped so that an escape can't be mistaken for literal text. For example, the bytes
// 'A', 0x0A and '\\' give "A\x0A\x5C".
std::string PrintableSerial(const Platform::SecureBytes& serial) {
    std::string text;
    for (const unsigned char byte : serial) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(static_cast<char>(byte));
        } else {
            // Four characters such as "\x0A" plus the terminating zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

}  // namespace Tool
