#pragma once
// What sysfs tells about block devices: which disk a device number belongs
// to, whether that disk is removable, and the serial of the device above it.

#include <optional>
#include <set>
#include <string>

#include "base/secure_memory.h"

namespace Platform {

// The device numbers ("MAJ:MIN") of every block device sysfs lists under
// sysRoot/dev/block: one directory listing, where asking for each mounted
// device in turn would cost a look-up per mount.
std::set<std::string> BlockDeviceNumbers(const std::string& sysRoot);

// The sysfs directory of the whole disk that holds the block device "MAJ:MIN":
// the directory the link sysRoot/dev/block/MAJ:MIN leads to, or that
// directory's parent when it is a partition. A device-mapper device with
// exactly one slave (an unlocked encrypted stick) stands for the disk of
// that slave, through up to kMaxStackedDevices such layers. Nothing when the
// device is unknown.
std::optional<std::string> DiskDirectory(const std::string& sysRoot, const std::string& device);

// Device-mapper layers followed from a device down to its disk.
inline constexpr int kMaxStackedDevices = 8;

// sysRoot/devices, below which every device directory lies.
std::string DevicesRoot(const std::string& sysRoot);

// True when the disk's "removable" attribute reads 1.
bool IsRemovableDisk(const std::string& diskDirectory);

// The serial of the device that holds the disk, without the one trailing
// newline sysfs adds, found by climbing from diskDirectory towards
// devicesRoot (never to it or above it). The first USB device on the way
// (a directory with an "idVendor" file) decides: its "serial", or empty when
// it has none; a hub above it never counts. Where no USB device is above the
// disk, the nearest "serial" on the way counts (an SD card's own). Empty when
// there is none, or the disk is not below devicesRoot.
Base::SecureBytes ReadSerialAbove(const std::string& devicesRoot, const std::string& diskDirectory);

}  // namespace Platform
