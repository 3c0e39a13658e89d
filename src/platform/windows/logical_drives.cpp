// The host's drives on Windows: the removable logical drives as Windows lists
// them, container files opened by their "\\?\" path, and the serial the
// storage device behind a drive letter reports.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_descriptor.h"
#include "platform/mounted_drives.h"
#include "platform/system_drives.h"
#include "platform/windows/drive_paths.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

#include <winioctl.h>

namespace Platform {
namespace {

static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == kSerialNumberOffsetField);

// The size of the buffer the drive list is written into, in characters.
constexpr DWORD kDriveStringsUnits = 260;

// The device number taken when a volume does not report one; no disk has it,
// so the serial then stays empty.
constexpr DWORD kFallbackDeviceNumber = 1111111111;

// A device descriptor is a few hundred bytes; a disk that claims more than
// this is not believed.
constexpr DWORD kMaxDescriptorBytes = 64 * 1024;

// A volume or disk opened for device queries only (no read or write access).
OwnedHandle OpenDevice(const std::string& path) {
    return OwnedHandle(::CreateFileW(ToUtf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

// The number of the physical disk that holds the volume with that letter.
// Nothing when the volume cannot be opened; the fallback number when it does
// not answer.
std::optional<DWORD> DiskNumberOfVolume(char driveLetter) {
    const OwnedHandle volume = OpenDevice(VolumePath(driveLetter));
    if (!volume.IsOpen()) return std::nullopt;
    STORAGE_DEVICE_NUMBER number{};
    number.DeviceNumber = 0xFFFFFFFF;
    DWORD returned = 0;
    const bool answered = ::DeviceIoControl(volume.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                            sizeof number, &returned, nullptr) != 0;
    const DWORD needed = offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber) + sizeof number.DeviceNumber;
    return answered && returned >= needed ? number.DeviceNumber : kFallbackDeviceNumber;
}

// The disk's device descriptor as it returned it; empty when either query fails.
Base::SecureBytes DeviceDescriptor(const OwnedHandle& disk) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DESCRIPTOR_HEADER header{};
    DWORD returned = 0;
    if (!::DeviceIoControl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &header, sizeof header,
                           &returned, nullptr) ||
        returned < offsetof(STORAGE_DESCRIPTOR_HEADER, Size) + sizeof header.Size || header.Size == 0 ||
        header.Size > kMaxDescriptorBytes) {
        return {};
    }
    Base::SecureBytes descriptor(header.Size, 0);
    if (!::DeviceIoControl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                           header.Size, &returned, nullptr)) {
        return {};
    }
    descriptor.resize(std::min<std::size_t>(returned, descriptor.size()));
    return descriptor;
}

// The drive with that letter, as its files are opened.
MountedDrive DriveAt(char driveLetter) { return MountedDrive{driveLetter, RootOf(driveLetter), ""}; }

class LogicalDrives final : public DriveAccess {
public:
    std::vector<char> RemovableDriveLetters() override {
        wchar_t buffer[kDriveStringsUnits] = {};
        const DWORD length = ::GetLogicalDriveStringsW(kDriveStringsUnits, buffer);
        if (length == 0 || length > kDriveStringsUnits) return {};
        // Root strings ("E:\\") end with a zero each; an empty one ends the list.
        std::vector<char> letters;
        for (const wchar_t* root = buffer; root < buffer + length && *root != L'\0'; root += std::wcslen(root) + 1) {
            // A drive letter is A to Z, the same character in UTF-16 and UTF-8.
            if (::GetDriveTypeW(root) == DRIVE_REMOVABLE && root[0] < 0x80) {
                letters.push_back(static_cast<char>(root[0]));
            }
        }
        return letters;
    }

    bool HasFile(char driveLetter, FileOnDrive file) override { return CanOpenFileOnDrive(DriveAt(driveLetter), file); }

    std::optional<Base::SecureBytes> ReadFile(char driveLetter, FileOnDrive file, std::size_t maxBytes) override {
        return ReadFileOnDrive(DriveAt(driveLetter), file, maxBytes);
    }

    Base::SecureBytes DeviceSerial(char driveLetter) override {
        const std::optional<DWORD> diskNumber = DiskNumberOfVolume(driveLetter);
        if (!diskNumber) return {};
        char diskPath[32];
        std::snprintf(diskPath, sizeof diskPath, "\\\\.\\PhysicalDrive%lu", static_cast<unsigned long>(*diskNumber));
        const OwnedHandle disk = OpenDevice(diskPath);
        if (!disk.IsOpen()) return {};
        const Base::SecureBytes descriptor = DeviceDescriptor(disk);
        return SerialFromDeviceDescriptor(descriptor.data(), descriptor.size());
    }
};

}  // namespace

std::unique_ptr<DriveAccess> SystemDrives() { return std::make_unique<LogicalDrives>(); }

}  // namespace Platform
