/*
 * WhyContainerDoesNotOpen explains why a container did not open on one drive. It looks for the key
 * drive as the host would, among a list holding only that drive, reads its container file within
 * the size limit, and reports a size that cannot be a container. In every other case, including no
 * key drive being found, the password or the drive binding is named.
 */
#include "key_drive/closed_container.h"

#include <optional>

#include "container/container_cipher.h"
#include "container/key_drive.h"
#include "container/storage.h"

namespace Tool {

std::string WhyContainerDoesNotOpen(const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    if (found) {
        const std::optional<Platform::SecureBytes> file =
            drives.ReadContainer(found->keyDriveLetter, found->containerKind, Container::kMaxContainerFileBytes);
        // When ReadContainer gives nothing, this is taken to mean the file is over the limit.
        if (!file) {
            // The limit is shown in whole MiB, rounded down by the integer division.
            return "the container file is larger than " +
                   std::to_string(Container::kMaxContainerFileBytes / (1024 * 1024)) +
                   " MiB (a container is a few KiB), so the host refuses it unread";
        }
        // Ciphertext fills whole cipher blocks, so a file that is empty or whose size is not a
        // multiple of kCipherBlockBytes cannot be a container.
        if (file->empty() || file->size() % Container::kCipherBlockBytes != 0) {
            return "the container file is " + std::to_string(file->size()) + " bytes, not a whole number of " +
                   std::to_string(Container::kCipherBlockBytes) + "-byte cipher blocks: it is damaged or no container";
        }
    }
    // Also reached when no key drive is found on the drive, or when the file's size looks right.
    return "the container does not open with this password (or it is bound to another drive)";
}

}  // namespace Tool
