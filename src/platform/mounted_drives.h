#pragma once
// The drives the companion tool works on, as the host's drive logic sees
// them. On Linux, a system without drive letters, mounted file systems stand
// in for logical drives: every removable disk of the machine, lettered from
// D in mount-table order, or a single folder as drive D. On Windows they are
// the removable logical drives under their own letters, or a folder on the
// drive of its letter.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_access.h"

namespace Platform {

struct MountedDrive {
    char letter;                // "D" to "Z" on Linux; the drive's own letter on Windows
    std::string mountPoint;     // the folder that is the drive's root (E:\ on Windows)
    std::string diskDirectory;  // the disk's sysfs directory (the volume path \\.\E: on Windows); empty when unknown
    std::string devicesRoot{};  // sysfs's devices directory, the bound of the serial search (Linux)
    std::string fileSystem{};   // the mount's file system type; empty when unknown
    std::string fileSystemOptions{};  // the file system's own mount options
};

// Letters are handed out from D; there are no more than D to Z.
inline constexpr char kFirstDriveLetter = 'D';
inline constexpr char kLastDriveLetter = 'Z';

// The removable drives of this machine, lettered as the host letters them.
std::vector<MountedDrive> FindRemovableDrives();

// The folder as a drive (on Linux drive D; on Windows the drive of its
// letter, so that "E:" is drive E), with the disk that holds it for its
// serial and the file system it is on. Nothing when the folder does not exist.
std::optional<MountedDrive> DriveForFolder(const std::string& folder);

// The removable drive (one of FindRemovableDrives, under the host's letter)
// whose root folder is folder: the host looks for a key folder there.
// Nothing when folder is no such root (a folder on a fixed disk, or one below
// a removable drive's root), so the host would never look in it.
std::optional<MountedDrive> RemovableDriveAt(const std::string& folder);

// Linux only: the implementation of the three above over a given mount table and
// sysfs tree, so that tests can build fake ones. The removable drives are the
// mounts of a filesystem's root ("/") whose device is a block device in
// sysfs on a disk whose "removable" attribute reads 1, each device once (at
// its first mount), lettered in mount-table order. A mount whose device
// number sysfs does not know (a FUSE file system mounted without its block
// device has an anonymous one) counts as the block device node its source
// names, if it names one. A folder's drive is found the same way, through the
// last mount of the folder's device. A folder is a removable drive's root
// when it is the same folder (device and inode) as the drive's mount point.
std::vector<MountedDrive> FindRemovableDrives(const std::string& mountInfoPath, const std::string& sysRoot);
std::optional<MountedDrive> DriveForFolder(const std::string& folder, const std::string& mountInfoPath,
                                           const std::string& sysRoot);
std::optional<MountedDrive> RemovableDriveAt(const std::string& folder, const std::string& mountInfoPath,
                                             const std::string& sysRoot);

// The separator of local paths: "/" on Linux, "\\" on Windows.
extern const char kPathSeparator;

// The serial the storage device behind drive reports, as SystemDrives reads
// it; empty when there is none.
Base::SecureBytes SerialOfDrive(const MountedDrive& drive);

// The local paths of a folder in a drive's root and of a file in it, in the
// form the user sees them: /media/stick/folder or E:\folder\name.
std::string FolderPath(const MountedDrive& drive, const char* folder);
std::string FilePath(const MountedDrive& drive, FileOnDrive file);

// The file (its folder in drive's root, its name there), opened as a file on a
// drive that may be hostile must be: from the drive's root, the folder and
// the file each without following a link (a symbolic link; on Windows any
// reparse point, a junction too), and only when the file is a regular file on
// the drive's own file system, so that nothing off the drive is ever taken
// for a file of it. A link counts as no file. Opening never blocks (a FIFO is
// refused, not waited on). On Linux a folder that a FAT driver cannot open by
// a name ending in a dot is taken by its short name; on Windows the "\\?\"
// form keeps such a name as it is.
bool CanOpenFileOnDrive(const MountedDrive& drive, FileOnDrive file);

// The whole content of that file; nothing when it does not open so, when its
// size is over maxBytes (refused before any of it is read), or when it cannot
// be read whole within maxBytes.
std::optional<Base::SecureBytes> ReadFileOnDrive(const MountedDrive& drive, FileOnDrive file, std::size_t maxBytes);

// DriveAccess over a list of mounted drives, every one removable. The list is
// found on first use, so a request that never asks about drives never reads
// the mount table.
class MountedDrives final : public DriveAccess {
public:
    explicit MountedDrives(std::vector<MountedDrive> drives);
    explicit MountedDrives(std::function<std::vector<MountedDrive>()> findDrives);

    std::vector<char> RemovableDriveLetters() override;
    bool HasFile(char driveLetter, FileOnDrive file) override;
    std::optional<Base::SecureBytes> ReadFile(char driveLetter, FileOnDrive file, std::size_t maxBytes) override;
    Base::SecureBytes DeviceSerial(char driveLetter) override;

private:
    // The drives, found on first use.
    const std::vector<MountedDrive>& Drives();
    const MountedDrive* DriveWithLetter(char letter);

    std::function<std::vector<MountedDrive>()> findDrives_;
    std::optional<std::vector<MountedDrive>> drives_;
};

}  // namespace Platform
