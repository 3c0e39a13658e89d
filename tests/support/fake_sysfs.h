#pragma once
// A small sysfs look-alike in a folder: disks under devices/, each with its
// "removable" attribute, optional partitions and an optional "serial" on the
// USB device above the disk, and dev/block links from "MAJ:MIN" to them.

#include <optional>
#include <string>

class FakeSysfs {
public:
    // Builds the tree under devicesRoot; the "MAJ:MIN" links go into blockLinks
    // (devicesRoot + "/dev/block" unless given, e.g. the real /sys/dev/block).
    explicit FakeSysfs(std::string devicesRoot, std::optional<std::string> blockLinks = std::nullopt);

    // Adds a disk named name on a USB device of its own and returns the disk's
    // folder. serialFile is written as the device's "serial" file when given.
    std::string AddDisk(const std::string& name, bool removable, const std::optional<std::string>& serialFile);

    // Adds a partition folder (with its "partition" file) inside a disk.
    std::string AddPartition(const std::string& diskDirectory, const std::string& name);

    // Points dev/block/MAJ:MIN at a disk or partition folder.
    void Link(const std::string& device, const std::string& target);

    const std::string& Root() const { return root_; }

private:
    std::string root_;
    std::string blockLinks_;
};
