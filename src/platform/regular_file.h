#pragma once
// Opening files that may sit on a hostile drive: only regular files count,
// opening never blocks (a FIFO is refused, not waited on) and reads are
// bounded, so a planted device, FIFO or endless file cannot hang the caller.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/secure_memory.h"

namespace Platform {

// True when path names a regular file that opens for reading (symbolic links
// are followed; a loop simply fails). The file is closed again at once.
bool CanOpenRegularFile(const std::string& path);

// The content of the regular file at path, read to its end; nothing when it
// is not a regular file, cannot be read, or holds more than maxBytes bytes.
// A file whose size is over maxBytes is refused before any of it is read.
std::optional<Base::SecureBytes> ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace Platform
