#pragma once
// What drivesign doctor finds about the key drive: which removable drives
// are there, whether their file systems keep the key folder, and whether
// one holds a container.

#include <vector>

#include "common/finding.h"

namespace Tool {

// Which removable drives are mounted (present) and whether one holds a
// container. A missing key drive is a warning (the page then says
// "err_no_storage"), as is a file system that keeps the host from reading
// the key folder.
std::vector<Finding> DriveFindings();

}  // namespace Tool
