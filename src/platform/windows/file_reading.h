#pragma once
// Reading a whole opened file, bounded, for files that may sit on a hostile
// drive.

#include <cstddef>
#include <optional>

#include "base/secure_memory.h"
#include "platform/windows/owned_handle.h"

namespace Platform {

// The content of file from its current position to its end; nothing when
// its size is over maxBytes (refused before any of it is read), when more
// than maxBytes turn out to be there (it grew), or on a read error. The bytes
// go straight into wiping memory.
std::optional<Base::SecureBytes> ReadToEnd(const OwnedHandle& file, std::size_t maxBytes);

}  // namespace Platform
