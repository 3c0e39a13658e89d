#pragma once
// Paths handed to the file system unchanged. Windows normalises an ordinary
// path before it opens it, and drops the trailing dots of its last name: the
// key folder "..." would become the drive's root. A path in the "\\?\" form
// reaches the file system as it is.

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/windows/wide_text.h"

namespace Platform {

// A full path with a drive letter ("E:\..." or "E:/...") in the "\\?\" form,
// with backslashes only (the form takes no "/"); any other path unchanged.
inline std::string ExtendedPath(std::string path) {
    const bool drivePath = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                           (path[2] == '\\' || path[2] == '/');
    if (!drivePath) return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return "\\\\?\\" + path;
}

// ExtendedPath as the wide functions take it.
inline std::wstring WideExtendedPath(const std::string& path) { return ToUtf16(ExtendedPath(path)); }

}  // namespace Platform
