#pragma once
// A small sysfs look-alike in a folder, shaped as real sysfs is: disks under
// devices/, each on a USB device of its own (with "idVendor" and an optional
// "serial") behind a root hub that has a serial of its own (its controller's
// PCI address), optional partitions, device-mapper devices stacked on them,
// and dev/block links from "MAJ:MIN" to them.

#include <optional>
#include <string>

class FakeSysfs {
public:
    // The serial every fake root hub reports, as a real one does.
    static constexpr char kRootHubSerial[] = "0000:00:14.0";

    // Builds the tree under root (root/devices, root/dev/block); the "MAJ:MIN"
    // links go into blockLinks when given (e.g. the real /sys/dev/block).
    explicit FakeSysfs(std::string root, std::optional<std::string> blockLinks = std::nullopt);

    // Adds a disk named name on a USB device of its own and returns the disk's
    // folder. serialFile is written as the USB device's "serial" file when given.
    std::string AddDisk(const std::string& name, bool removable, const std::optional<std::string>& serialFile);

    // Adds a partition folder (with its "partition" file) inside a disk.
    std::string AddPartition(const std::string& diskDirectory, const std::string& name);

    // Adds a device-mapper device (as an unlocked encrypted partition is)
    // whose one slave is the device folder slave; returns its folder.
    std::string AddDeviceMapper(const std::string& name, const std::string& slave);

    // Points dev/block/MAJ:MIN at a disk or partition folder.
    void Link(const std::string& device, const std::string& target);

    const std::string& Root() const { return root_; }
    std::string DevicesRoot() const { return root_ + "/devices"; }

private:
    std::string root_;
    std::string blockLinks_;
};
