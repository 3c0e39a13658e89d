#include "platform/durable_file.h"
#include "platform/system_error.h"
#include "platform/windows/extended_path.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the names to create begin: after the root "\\?\E:\" of a path in
// that form, else at the start.
std::size_t FirstNameIndex(const std::string& path) {
    if (path.rfind("\\\\?\\", 0) != 0) return 0;
    const std::size_t root = path.find('\\', 4);  // the separator after "E:"
    return root == std::string::npos ? path.size() : root + 1;
}

}  // namespace

// The new folders take the permissions their parents hand down: the owner's
// own folders stay the owner's, and a manifest folder beside the host is
// readable where the host is.
void MakeFolders(const std::string& path, Access /*access*/) {
    const std::string full = ExtendedPath(path);
    for (std::size_t end = FirstNameIndex(full); end <= full.size(); ++end) {
        if (end < full.size() && full[end] != '\\') continue;
        const std::string part = full.substr(0, end);
        if (part.empty() || part.back() == '\\') continue;
        if (::CreateDirectoryW(ToUtf16(part).c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
            throw SystemError("cannot create the folder " + part + ": " + ErrorText(error));
        }
        // A drive's root refuses creation with "access denied" rather than "exists".
        if (!IsFolder(part)) {
            throw SystemError(error == ERROR_ACCESS_DENIED
                                  ? "cannot create the folder " + part + ": " + ErrorText(error)
                                  : part + " is not a folder");
        }
    }
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesW(WideExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileW(WideExtendedPath(path).c_str())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw SystemError("cannot remove " + path + ": " + ErrorText(error));
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? "." : path.substr(0, separator);
}

}  // namespace Platform
