#include "platform/regular_file.h"

#include "platform/windows/file_reading.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace Platform {
namespace {

// Opens path for reading, denying other processes nothing, and keeps it only
// when it is a file on a disk: not a directory, device, pipe or console.
OwnedHandle OpenDiskFile(const std::string& path) {
    OwnedHandle file(::CreateFileW(ToUtf16(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen() || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.Get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return file;
}

}  // namespace

bool CanOpenRegularFile(const std::string& path) { return OpenDiskFile(path).IsOpen(); }

std::optional<Base::SecureBytes> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    const OwnedHandle file = OpenDiskFile(path);
    if (!file.IsOpen()) return std::nullopt;
    return ReadToEnd(file, maxBytes);
}

std::optional<Base::SecureBytes> ReadToEnd(const OwnedHandle& file, std::size_t maxBytes) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return std::nullopt;
    }
    // The reported size is not trusted beyond that: the file may grow while
    // it is read.
    constexpr DWORD kBlockBytes = 4096;
    Base::SecureBytes content;
    for (;;) {
        const std::size_t filled = content.size();
        content.resize(filled + kBlockBytes);
        DWORD count = 0;
        if (!::ReadFile(file.Get(), content.data() + filled, kBlockBytes, &count, nullptr)) return std::nullopt;
        content.resize(filled + count);
        if (count == 0) return content;
        if (content.size() > maxBytes) return std::nullopt;
    }
}

}  // namespace Platform
