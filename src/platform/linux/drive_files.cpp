// Files on a drive that may be hostile, on Linux: opened step by step from
// the drive's root with openat(), never following a symbolic link, and kept
// only when they lie on the file system mounted at the root (a link, or
// another file system mounted on the key folder, leads off the drive).

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/fat_short_name.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/file_reading.h"
#include "platform/mounted_drives.h"

namespace Platform {
namespace {

FileDescriptor OpenFileOnDrive(const MountedDrive& drive, const char* folderName, const char* name) {
    const FileDescriptor root(::open(drive.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    struct stat rootStatus {};
    if (!root.IsOpen() || ::fstat(root.Get(), &rootStatus) != 0) return FileDescriptor(-1);
    // On FAT the key folder may open only by its short name.
    const std::string folderEntry = OpenableEntryName(root.Get(), folderName, drive.fileSystem);
    const FileDescriptor folder(
        ::openat(root.Get(), folderEntry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!folder.IsOpen()) return FileDescriptor(-1);
    FileDescriptor file(::openat(folder.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_dev != rootStatus.st_dev) {
        return FileDescriptor(-1);
    }
    return file;
}

}  // namespace

bool CanOpenFileOnDrive(const MountedDrive& drive, FileOnDrive file) {
    return OpenFileOnDrive(drive, file.folder, file.name).IsOpen();
}

std::optional<Base::SecureBytes> ReadFileOnDrive(const MountedDrive& drive, FileOnDrive file, std::size_t maxBytes) {
    const FileDescriptor opened = OpenFileOnDrive(drive, file.folder, file.name);
    if (!opened.IsOpen()) return std::nullopt;
    return ReadToEnd(opened, maxBytes);
}

}  // namespace Platform
