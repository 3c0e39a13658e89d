/*
 * Makes a folder path level by level, tests and removes paths, and cuts a path to its folder;
 * failures surface as SystemError.
 */
#include <filesystem>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/system_error.h"

namespace Platform {

void MakeFolders(const std::string& path, Access access) {
    namespace fs = std::filesystem;
    // A new folder gets everything the process's defaults allow, less what
    // the access withholds from others.
    const fs::perms withheld = access == Access::OwnerOnly ? fs::perms::group_all | fs::perms::others_all
                                                           : fs::perms::group_write | fs::perms::others_write;
    // part grows a name at a time: "/a/b" gives "/", "/a", "/a/b".
    fs::path part;
    for (const fs::path& name : fs::path(path)) {
        part /= name;
        std::error_code error;
        // A check that errs counts as absent, so the create below reports the error.
        if (fs::exists(part, error)) {
            if (!fs::is_directory(part, error)) throw SystemError(part.string() + " is not a folder");
            continue;
        }
        const bool created = fs::create_directory(part, error);
        if (error) throw SystemError("cannot create the folder " + part.string() + ": " + error.message());
        // created is false when the folder appeared meanwhile, so only a new folder loses
        // permissions; 0755 under umask 022 becomes 0700 for OwnerOnly.
        if (created) fs::permissions(part, withheld, fs::perm_options::remove, error);
    }
}

bool PathExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool RemoveFile(const std::string& path) {
    std::error_code error;
    const bool removed = std::filesystem::remove(path, error);
    if (error) throw SystemError("cannot remove " + path + ": " + error.message());
    return removed;
}

std::string FolderOf(const std::string& path) {
    // "/etc/x" gives "/etc", "/x" gives "/", "x" gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace Platform
