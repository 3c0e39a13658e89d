/*
 * Describes a drive folder the way the host would treat it: turns a --drive value into a
 * MountedDrive, narrows the removable drives to those the host may use, explains why a folder
 * would be ignored, reads the device serial through the host's code, and judges what Linux file
 * systems allow for the key folder "...". The functions keep no state; WhyHostDoesNotLook builds
 * on HostRemovableDrives, and KeyFolderLimit on KeyFolderReadable, which in turn uses the option
 * matcher.
 */
#include "provisioning/drive_folder.h"

#include <algorithm>
#include <cstdio>

#include "keydrive/drive_identity.h"
#include "keydrive/key_drive.h"
#include "common/system_terms.h"
#include "common/tool_error.h"

namespace Tool {

// A value that names a drive by its letter is looked up as that drive's path, and any other value
// as a folder. When the lookup fails, the message depends on which of the two it was.
Platform::MountedDrive DriveAt(const std::string& value) {
    const std::optional<std::string> letterDrive = Terms::DriveNamedByLetter(value);
    if (std::optional<Platform::MountedDrive> drive = Platform::DriveForFolder(letterDrive.value_or(value))) {
        return *drive;
    }
    if (letterDrive)
        throw Failure("there is no drive " + *letterDrive + " (drivesign drives lists the drives the host sees)");
    throw Failure(value + " is not a folder");
}

// remove_if keeps the surviving drives in their original order, which is the order the host
// searches them in.
std::vector<Platform::MountedDrive> HostRemovableDrives() {
    std::vector<Platform::MountedDrive> drives = Platform::FindRemovableDrives();
    drives.erase(
        std::remove_if(drives.begin(), drives.end(),
                       [](const Platform::MountedDrive& drive) { return !Container::MayBeKeyDrive(drive.letter); }),
        drives.end());
    return drives;
}

// There are three outcomes: the root of a searched removable drive gives an empty string; a folder
// sharing a searched drive's disk directory is below that drive's root; anything else is not on a
// removable drive.
std::string WhyHostDoesNotLook(const Platform::MountedDrive& drive) {
    const std::vector<Platform::MountedDrive> searched = HostRemovableDrives();
    const std::optional<Platform::MountedDrive> root = Platform::RemovableDriveAt(drive.mountPoint);
    const auto isRoot = [&](const Platform::MountedDrive& removable) {
        return root && removable.letter == root->letter;
    };
    if (std::any_of(searched.begin(), searched.end(), isRoot)) return "";
    for (const Platform::MountedDrive& removable : searched) {
        // Drives with an empty diskDirectory are skipped, so two drives whose disk is unknown
        // never count as the same disk.
        if (!removable.diskDirectory.empty() && removable.diskDirectory == drive.diskDirectory) {
            return drive.mountPoint + " is a folder on the removable drive " + removable.mountPoint +
                   ", not its root: the host looks only in " + Container::KeyFolderPath(removable);
        }
    }
    return drive.mountPoint +
           " is not on a removable drive: the host looks for a key only on removable drives "
           "(USB sticks, memory cards), so it would never find one here";
}

Base::SecureBytes HostDeviceSerial(const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    return Container::ReadDeviceSerial(drives, drive.letter);
}

namespace {

// Surrounding both the option list and the option with commas matches whole entries only. For
// example, "keep_last_dots" is found in "rw,keep_last_dots,uid=0", but not in "nokeep_last_dots".
bool MountedWith(const Platform::MountedDrive& drive, const std::string& option) {
    return ("," + drive.fileSystemOptions + ",").find("," + option + ",") != std::string::npos;
}

}  // namespace

// Every file system other than exfat counts as readable, vfat included.
bool KeyFolderReadable(const Platform::MountedDrive& drive) {
    return drive.fileSystem != "exfat" || MountedWith(drive, "keep_last_dots");
}

std::string KeyFolderLimit(const Platform::MountedDrive& drive) {
    if (drive.fileSystem == "vfat") {
        return "on vfat (FAT32) Linux reads the key folder \"...\" through its short name but cannot create it; "
               "only Windows creates it on FAT32 (on Linux, use a drive formatted NTFS or ext4)";
    }
    // Any file system other than vfat or exfat has no limit, so the function returns an empty
    // string for it.
    if (drive.fileSystem != "exfat") return "";
    if (KeyFolderReadable(drive)) {
        return "on exFAT mounted with keep_last_dots Linux reads the key folder \"...\" but cannot create it; "
               "create it on a drive formatted NTFS or ext4 (or on Windows)";
    }
    return "on exFAT mounted without keep_last_dots Linux strips the trailing dots of every name, so the key folder "
           "\"...\" can be neither read nor created here; use a drive formatted NTFS or ext4, or exFAT mounted with "
           "keep_last_dots for reading";
}

std::string FileSystemName(const Platform::MountedDrive& drive) {
    return drive.fileSystem.empty() ? "unknown" : drive.fileSystem;
}

std::string PrintableSerial(const Base::SecureBytes& serial) {
    std::string text;
    for (const unsigned char byte : serial) {
        // The backslash is escaped as well, so the text reads back without ambiguity: 0x5C becomes
        // "\x5C" and 0x07 becomes "\x07". The five-character buffer holds "\xNN" plus its
        // terminator.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(static_cast<char>(byte));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

}  // namespace Tool
