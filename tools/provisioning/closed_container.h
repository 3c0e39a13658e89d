#pragma once
// Why the host does not open the container it finds on a drive, told from
// the file itself where the file shows it.

#include <string>

#include "platform/mounted_drives.h"

namespace Tool {

// For a container that the host's loading code does not open: the file is
// too large for the host to read, or not a whole number of cipher blocks
// (empty, cut short, or no container at all); otherwise the password is
// wrong or the container is bound to another drive, which the file cannot
// tell apart.
std::string WhyContainerDoesNotOpen(const Platform::MountedDrive& drive);

}  // namespace Tool
