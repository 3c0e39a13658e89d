#include "platform/program_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Platform {
namespace {

// Why others than root could change the entry at path itself.
std::string WhyEntryIsOpen(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return "cannot examine " + path + ": " + std::strerror(errno);
    if (status.st_uid != 0) return path + " belongs to user " + std::to_string(status.st_uid) + ", not to root";
    // A symbolic link's own permissions are never used.
    if (S_ISLNK(status.st_mode)) return "";
    if ((status.st_mode & S_IWOTH) != 0) return path + " is writable by every user";
    if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0) {
        return path + " is writable by the members of group " + std::to_string(status.st_gid);
    }
    return "";
}

// The same for path and every folder above it, up to "/".
std::string WhyChainIsOpen(std::string path) {
    while (true) {
        std::string why = WhyEntryIsOpen(path);
        if (!why.empty()) return why;
        const std::size_t separator = path.find_last_of('/');
        if (path == "/" || separator == std::string::npos) return "";
        path = separator == 0 ? "/" : path.substr(0, separator);
    }
}

}  // namespace

std::string WhyOthersCanChange(const std::string& path) {
    std::string why = WhyChainIsOpen(path);
    if (!why.empty()) return why;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return "cannot resolve " + path + ": " + std::strerror(errno);
    return resolved == path ? "" : WhyChainIsOpen(resolved);
}

}  // namespace Platform
