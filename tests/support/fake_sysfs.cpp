/*
 * Builds a sysfs-shaped tree on disk for the tests. AddDisk lays out a root hub, a USB device and
 * a disk folder below it. AddPartition and AddDeviceMapper add devices inside or beside that disk.
 * Link makes the dev/block/MAJ:MIN symlinks that lead to them. Each Add call returns the folder it
 * made, so later calls can link to it or stack on it.
 */
#include "fake_sysfs.h"

#include <filesystem>

#include "temp_dir.h"

FakeSysfs::FakeSysfs(std::string root, std::optional<std::string> blockLinks)
    : root_(std::move(root)), blockLinks_(blockLinks.value_or(root_ + "/dev/block")) {
    MakeDirectories(blockLinks_);
}

std::string FakeSysfs::AddDisk(const std::string& name, bool removable, const std::optional<std::string>& serialFile) {
    // All disks share this one root hub, and its files are simply rewritten on each call, so its
    // "serial" is the nearest serial above any disk whose own USB device has none.
    const std::string rootHub = DevicesRoot() + "/pci0000:00/" + kRootHubSerial + "/usb1";
    MakeDirectories(rootHub);
    WriteFile(rootHub + "/idVendor", "1d6b\n");
    WriteFile(rootHub + "/serial", std::string(kRootHubSerial) + "\n");
    const std::string usbDevice = rootHub + "/1-" + name;
    // The disk sits six folders below its USB device, as in real sysfs. The code that finds a
    // serial has to climb that far, past the interface, host and target folders, which hold no
    // "serial".
    const std::string disk = usbDevice + "/1-" + name + ":1.0/host0/target0:0:0/0:0:0:0/block/" + name;
    MakeDirectories(disk);
    WriteFile(usbDevice + "/idVendor", "0781\n");
    WriteFile(disk + "/removable", removable ? "1\n" : "0\n");
    // Without serialFile, the USB device has "idVendor" but no "serial", so only the root hub
    // above it has one.
    if (serialFile) WriteFile(usbDevice + "/serial", *serialFile);
    return disk;
}

std::string FakeSysfs::AddPartition(const std::string& diskDirectory, const std::string& name) {
    const std::string partition = diskDirectory + "/" + name;
    MakeDirectories(partition);
    WriteFile(partition + "/partition", "1\n");
    return partition;
}

std::string FakeSysfs::AddDeviceMapper(const std::string& name, const std::string& slave) {
    const std::string device = DevicesRoot() + "/virtual/block/" + name;
    MakeDirectories(device + "/dm");
    MakeDirectories(device + "/slaves");
    WriteFile(device + "/dm/name", "luks-" + name + "\n");
    WriteFile(device + "/removable", "0\n");
    // The slave link is named after the slave's last path component. create_directory_symlink
    // throws when that name already exists, so one mapper cannot take the same slave twice.
    std::filesystem::create_directory_symlink(slave,
                                              device + "/slaves/" + std::filesystem::path(slave).filename().string());
    return device;
}

void FakeSysfs::Link(const std::string& device, const std::string& target) {
    std::filesystem::create_directory_symlink(target, blockLinks_ + "/" + device);
}
