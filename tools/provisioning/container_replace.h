#pragma once
// Putting a new key container onto a drive so that the drive holds a whole
// container at every moment, the old one or the new one, and nothing that
// opens with the old password afterwards.

#include <functional>
#include <vector>

#include "keydrive/key_drive.h"
#include "platform/drive_access.h"
#include "platform/mounted_drives.h"

namespace Tool {

// Checks a container the way the host would open it from drives.
using ContainerCheck = std::function<void(Platform::DriveAccess& drives, const Container::KeyDrive& keyDrive)>;

// Writes ciphertext as drive's container (the first name) in these steps:
// staged files that a killed run left beside either container name are
// overwritten and removed; the new bytes are written beside the container
// and flushed; check opens that staged file, read back from the device
// through the host's code, as if it were the drive's container; only then
// does it take the container's name, and the container it replaces is
// overwritten with random bytes. A container under the second name, which
// the host no longer reaches, is overwritten and removed too. Throws what
// check throws (the drive is then as it was, less leftovers), or
// Platform::SystemError for a step that fails.
void ReplaceContainer(const Platform::MountedDrive& drive, const std::vector<unsigned char>& ciphertext,
                      const ContainerCheck& check);

// Overwrites and removes the staged files a killed run left beside the
// drive's container names; returns how many there were.
int RemoveStagedLeftovers(const Platform::MountedDrive& drive);

}  // namespace Tool
