#include "fake_sysfs.h"

#include <filesystem>

#include "temp_dir.h"

FakeSysfs::FakeSysfs(std::string devicesRoot, std::optional<std::string> blockLinks)
    : root_(std::move(devicesRoot)), blockLinks_(blockLinks.value_or(root_ + "/dev/block")) {
    MakeDirectories(blockLinks_);
}

std::string FakeSysfs::AddDisk(const std::string& name, bool removable, const std::optional<std::string>& serialFile) {
    const std::string usbDevice = root_ + "/devices/pci0000:00/usb1/1-" + name;
    const std::string disk = usbDevice + "/1-" + name + ":1.0/host0/target0:0:0/0:0:0:0/block/" + name;
    MakeDirectories(disk);
    WriteFile(disk + "/removable", removable ? "1\n" : "0\n");
    if (serialFile) WriteFile(usbDevice + "/serial", *serialFile);
    return disk;
}

std::string FakeSysfs::AddPartition(const std::string& diskDirectory, const std::string& name) {
    const std::string partition = diskDirectory + "/" + name;
    MakeDirectories(partition);
    WriteFile(partition + "/partition", "1\n");
    return partition;
}

void FakeSysfs::Link(const std::string& device, const std::string& target) {
    std::filesystem::create_directory_symlink(target, blockLinks_ + "/" + device);
}
