#pragma once
// Reading the serial out of a storage device descriptor, the bytes a disk
// returns for a standard device-property query. The descriptor comes from
// whatever USB device is plugged in, so every offset in it is checked
// against the bytes actually returned.

#include <cstddef>
#include <cstdint>

#include "base/secure_memory.h"

namespace Platform {

// Where the descriptor keeps the offset of its serial: after Version and Size
// (4 bytes each), four one-byte fields, and the vendor, product and revision
// offsets (4 bytes each).
inline constexpr std::size_t kSerialNumberOffsetField = 24;

// The zero-terminated byte string at the descriptor's serial number offset,
// without its terminator and unchanged otherwise. A string that runs to the
// end of the bytes ends there. Empty when the offset is 0 (the device reports
// no serial), when the descriptor is too short to hold the offset, or when the
// offset lies at or past the end of the bytes.
Base::SecureBytes SerialFromDeviceDescriptor(const unsigned char* descriptor, std::size_t size);

}  // namespace Platform
