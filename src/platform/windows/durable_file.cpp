#include "platform/durable_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "platform/system_random.h"
#include "platform/windows/extended_path.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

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

// Writes the bytes at the file's position and flushes them to the device;
// false when a step fails (GetLastError tells why).
bool WriteAndFlush(const OwnedHandle& file, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD count = 0;
        if (!::WriteFile(file.Get(), bytes, chunk, &count, nullptr) || count == 0) return false;
        bytes += count;
        size -= count;
    }
    return ::FlushFileBuffers(file.Get()) != 0;
}

// Writes the bytes, flushes them to the device and closes the file; on
// failure the file is closed and removed.
void WriteNewFile(const std::string& path, OwnedHandle file, const unsigned char* bytes, std::size_t size) {
    if (!WriteAndFlush(file, bytes, size)) {
        const std::string reason = LastErrorText();
        file = OwnedHandle();
        ::DeleteFileW(WideExtendedPath(path).c_str());
        throw SystemError("cannot write " + path + ": " + reason);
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

// The key folder "..." keeps its name only in the extended path form.
std::optional<Base::SecureBytes> StagedFile::ReadBack(std::size_t maxBytes) const {
    return ReadRegularFile(ExtendedPath(temporary_), maxBytes);
}

// The rename reaches the device before MoveFileEx returns. A file to be
// overwritten is replaced by ReplaceFileW, which keeps it under a backup name
// (with no moment without a file at path); that one is then overwritten and
// removed.
void StagedFile::Commit(Replaced replaced) {
    if (replaced == Replaced::Overwritten && PathExists(path_)) {
        const std::string backup = TemporaryName(path_ + ".old", 0);
        if (!::ReplaceFileW(WideExtendedPath(path_).c_str(), WideExtendedPath(temporary_).c_str(),
                            WideExtendedPath(backup).c_str(), 0, nullptr, nullptr)) {
            throw SystemError("cannot replace " + path_ + " with " + temporary_ + ": " + LastErrorText());
        }
        temporary_.clear();
        try {
            OverwriteAndRemove(backup);
        } catch (const SystemError& failure) {
            throw SystemError(std::string(failure.what()) + " (the new " + path_ + " is in place)");
        }
        return;
    }
    if (!::MoveFileExW(WideExtendedPath(temporary_).c_str(), WideExtendedPath(path_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw SystemError("cannot rename " + temporary_ + " to " + path_ + ": " + LastErrorText());
    }
    temporary_.clear();
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size, Access access) {
    StagedFile(path, data, size, access).Commit();
}

std::vector<std::string> StagedLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(folder.size() + 1) + ".tmp-";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(WideExtendedPath(folder + "\\" + prefix + "*").c_str(), &found);
    std::vector<std::string> leftovers;
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return leftovers;
        throw SystemError("cannot list the folder " + folder + ": " + LastErrorText());
    }
    do {
        leftovers.push_back(folder + "\\" + ToUtf8(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(leftovers.begin(), leftovers.end());
    return leftovers;
}

bool OverwriteAndRemove(const std::string& path) {
    OwnedHandle file(::CreateFileW(WideExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsOpen() && (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND)) {
        return false;
    }
    LARGE_INTEGER size{};
    if (!file.IsOpen() || !::GetFileSizeEx(file.Get(), &size)) {
        throw SystemError("cannot open " + path + ": " + LastErrorText());
    }
    std::vector<unsigned char> noise(static_cast<std::size_t>(size.QuadPart));
    FillRandom(noise.data(), noise.size());
    if (!WriteAndFlush(file, noise.data(), noise.size()))
        throw SystemError("cannot write " + path + ": " + LastErrorText());
    file = OwnedHandle();
    if (!::DeleteFileW(WideExtendedPath(path).c_str()))
        throw SystemError("cannot remove " + path + ": " + LastErrorText());
    return true;
}

bool RemoveEmptyFolder(const std::string& path) { return ::RemoveDirectoryW(WideExtendedPath(path).c_str()) != 0; }

}  // namespace Platform
