/*
 * Lists a directory's names through opendir and readdir, with a unique_ptr deleter closing the
 * stream on every return.
 */
#include "platform/linux/directory_entries.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace Platform {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::optional<std::vector<std::string>> EntryNames(const std::string& directory) {
    const std::unique_ptr<DIR, DirectoryCloser> listing(::opendir(directory.c_str()));
    if (!listing) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, so clearing errno first lets the
        // check after the loop tell the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return std::nullopt;
    return names;
}

}  // namespace Platform
