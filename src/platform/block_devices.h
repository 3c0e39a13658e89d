#pragma once
// What sysfs tells about block devices: which disk a device number belongs
// to, whether that disk is removable, and the serial of the device above it.

#include <optional>
#include <string>

#include "platform/secure_memory.h"

namespace Platform {

// The sysfs directory of the whole disk that holds the block device "MAJ:MIN":
// sysRoot/dev/block/MAJ:MIN resolved to its real directory, or that
// directory's parent when it is a partition. Nothing when the device is unknown.
std::optional<std::string> DiskDirectory(const std::string& sysRoot, const std::string& device);

// True when the disk's "removable" attribute reads 1.
bool IsRemovableDisk(const std::string& diskDirectory);

// The content of the regular file "serial" in the nearest directory at or
// above diskDirectory, without the one trailing newline sysfs adds. For a USB
// stick that is the serial string the USB device reports. Empty when no
// directory up to the file system root holds one.
SecureBytes ReadSerialAbove(const std::string& diskDirectory);

}  // namespace Platform
