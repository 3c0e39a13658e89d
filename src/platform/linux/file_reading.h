#pragma once
// Reading a whole opened file, bounded, for files that may sit on a hostile
// drive or be a kernel's attribute file.

#include <cstddef>
#include <optional>

#include "platform/linux/file_descriptor.h"
#include "base/secure_memory.h"

namespace Platform {

// The content of file from its current position to its end; nothing when
// its reported size is over maxBytes (refused before any of it is read), when
// more than maxBytes turn out to be there, or on a read error. A smaller
// reported size is not trusted (sysfs reports a page whatever an attribute
// holds, and a file may grow while it is read). The bytes go straight into
// wiping memory, with no copy on the stack.
std::optional<Base::SecureBytes> ReadToEnd(const FileDescriptor& file, std::size_t maxBytes);

}  // namespace Platform
