/*
 * Explains from the container file alone why the host's loading failed. The file may be too large
 * for the host to read, or its size may not be a whole number of cipher blocks; in every other
 * case a generic message blames the password or a binding to another drive.
 */
#include "provisioning/closed_container.h"

#include <optional>

#include "keydrive/container_cipher.h"
#include "keydrive/key_drive.h"
#include "keydrive/container_file.h"

namespace Tool {

std::string WhyContainerDoesNotOpen(const Platform::MountedDrive& drive) {
    Platform::MountedDrives drives({drive});
    const std::optional<Container::KeyDrive> found = Container::FindKeyDrive(drives);
    // When no container is found, the function falls through to the generic message.
    if (found) {
        const std::optional<Base::SecureBytes> file = drives.ReadFile(
            found->keyDriveLetter, Container::ContainerFile(found->containerKind), Container::kMaxContainerFileBytes);
        // ReadFile giving nothing for a found container is reported as a file over the host's size
        // limit.
        if (!file) {
            return "the container file is larger than " +
                   std::to_string(Container::kMaxContainerFileBytes / (std::size_t{1024} * 1024)) +
                   " MiB (a container is a few KiB), so the host refuses it unread";
        }
        // An empty file fails here as well, since it has size 0.
        if (file->empty() || file->size() % Container::kCipherBlockBytes != 0) {
            return "the container file is " + std::to_string(file->size()) + " bytes, not a whole number of " +
                   std::to_string(Container::kCipherBlockBytes) + "-byte cipher blocks: it is damaged or no container";
        }
    }
    return "the container does not open with this password (or it is bound to another drive)";
}

}  // namespace Tool
