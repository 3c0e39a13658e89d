#pragma once
// The drives of the machine the host runs on.

#include <memory>

#include "platform/drive_access.h"

namespace Platform {

// Access to this machine's logical drives. Nothing is looked at before the
// first question, so a request that never asks about drives touches none.
std::unique_ptr<DriveAccess> SystemDrives();

}  // namespace Platform
