#include "platform/durable_file.h"

#include <string>
#include <vector>

#include "platform/system_error.h"
#include "platform/windows/extended_path.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/system_message.h"

// windows.h names its own ReplaceFile (a macro for ReplaceFileA); the one
// defined here is Platform's.
#undef ReplaceFile

namespace Platform {
namespace {

// Names tried for a temporary or a copy before giving up.
constexpr int kMaxNameAttempts = 100;

// Creates a new file at path for writing; an empty handle when the name is
// taken or the file cannot be created (GetLastError tells which).
OwnedHandle CreateNewFile(const std::string& path) {
    return OwnedHandle(::CreateFileW(WideExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Writes the bytes, flushes them to the device and closes the file; on
// failure the file is closed and removed.
void WriteNewFile(const std::string& path, OwnedHandle file, const unsigned char* bytes, std::size_t size) {
    bool written = true;
    while (written && size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD count = 0;
        written = ::WriteFile(file.Get(), bytes, chunk, &count, nullptr) != 0 && count > 0;
        bytes += count;
        size -= count;
    }
    if (written) written = ::FlushFileBuffers(file.Get()) != 0;
    if (!written) {
        const std::string reason = LastErrorText();
        file = OwnedHandle();
        ::DeleteFileW(WideExtendedPath(path).c_str());
        throw SystemError("cannot write " + path + ": " + reason);
    }
}

std::vector<unsigned char> ReadWhole(const std::string& path) {
    const OwnedHandle file(::CreateFileW(WideExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) throw SystemError("cannot read " + path + ": " + LastErrorText());
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.Get(), chunk, sizeof chunk, &count, nullptr)) {
            throw SystemError("cannot read " + path + ": " + LastErrorText());
        }
        if (count == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

// A name for a temporary file beside path that nothing else uses right now.
std::string TemporaryName(const std::string& path, int attempt) {
    return path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt);
}

}  // namespace

StagedFile::StagedFile(const std::string& path, const void* data, std::size_t size, Access /*access*/) : path_(path) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string temporary = TemporaryName(path, attempt);
        OwnedHandle file = CreateNewFile(temporary);
        if (!file.IsOpen()) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            throw SystemError("cannot create a file in " + FolderOf(path) + ": " + LastErrorText());
        }
        WriteNewFile(temporary, std::move(file), static_cast<const unsigned char*>(data), size);
        temporary_ = temporary;
        return;
    }
    throw SystemError("cannot find a free name for a file in " + FolderOf(path));
}

StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::DeleteFileW(WideExtendedPath(temporary_).c_str());
}

// The rename reaches the device before MoveFileEx returns.
void StagedFile::Commit() {
    if (!::MoveFileExW(WideExtendedPath(temporary_).c_str(), WideExtendedPath(path_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw SystemError("cannot rename " + temporary_ + " to " + path_ + ": " + LastErrorText());
    }
    temporary_.clear();
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access) {
    StagedFile(path, data, size, access).Commit();
}

std::string KeepCopy(const std::string& path, const std::string& suffix) {
    const std::vector<unsigned char> bytes = ReadWhole(path);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string copy = path + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        OwnedHandle file = CreateNewFile(copy);
        if (!file.IsOpen() && ::GetLastError() == ERROR_FILE_EXISTS) continue;
        if (!file.IsOpen()) throw SystemError("cannot create " + copy + ": " + LastErrorText());
        WriteNewFile(copy, std::move(file), bytes.data(), bytes.size());
        return copy;
    }
    throw SystemError("cannot find a free name for a copy of " + path);
}

}  // namespace Platform
