#pragma once
// What drivesign doctor finds about the key drive: which removable drives
// are there, whether their file systems keep the key folder, and whether
// one holds a container.

#include <vector>

#include "base/secure_memory.h"
#include "common/finding.h"

namespace Tool {

// Which removable drives are mounted (present) and whether one holds a
// container. A missing key drive is a warning (the page then says
// "err_no_storage"), as is a file system that keeps the host from reading
// the key folder. Given password (else null), the key drive's container is
// opened with it as the host would: a key that awaits its certificate, a
// certificate that expires soon and a container that does not open are
// warnings, an expired certificate a problem; without it, a note says that
// only the password shows them.
std::vector<Finding> DriveFindings(const Base::SecureBytes* password = nullptr);

}  // namespace Tool
