#include "registration.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "atomic_file.h"
#include "tool_error.h"

namespace Tool {
namespace {

constexpr mode_t kManifestMode = 0644;
constexpr mode_t kFolderMode = 0755;

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

void CheckIds(const std::vector<std::string>& ids, bool (*isValid)(const std::string&), const char* what) {
    for (const std::string& id : ids) {
        if (!isValid(id)) throw UsageError("'" + id + "' is not " + what);
    }
}

// The host as the manifests name it: its path below root once root is /.
std::string InstalledHostPath(const std::string& hostPath, const std::string& root) {
    if (root.empty()) return hostPath;
    std::error_code error;
    const std::string rootPath = std::filesystem::canonical(root, error).string();
    if (error) throw Failure("cannot use " + root + " as the root folder: " + error.message());
    if (hostPath.rfind(rootPath + "/", 0) != 0) {
        throw Failure(hostPath + " is not below " + rootPath + ": run the drivesign installed there");
    }
    return hostPath.substr(rootPath.size());
}

// HOME matters only for the per-user folders.
std::string HomeFor(Scope scope) { return scope == Scope::User ? HomeFolder() : std::string(); }

// Where browser reads its manifest: the profile folder userDataDir for the
// Chromium family when one is given, else its folder in scope.
std::string PathFor(const Browser& browser, Scope scope, const std::string& home, const std::string& userDataDir) {
    if (!browser.firefox && !userDataDir.empty()) return ProfileManifestPath(userDataDir);
    return ManifestPath(browser, scope, home);
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

std::vector<std::string> InstallManifests(const Registration& registration) {
    CheckIds(registration.chromiumIds, IsChromiumExtensionId, "a Chromium extension ID (32 letters a to p)");
    CheckIds(registration.firefoxIds, IsFirefoxExtensionId, "a Firefox add-on ID ({GUID} or name@domain)");
    if (registration.scope == Scope::System && !registration.userDataDir.empty()) {
        throw UsageError("--user-data-dir names a per-user profile folder; it does not go with --system");
    }
    const bool ours = registration.chromiumIds.empty() && registration.firefoxIds.empty();
    const std::vector<std::string> chromiumIds =
        ours ? std::vector<std::string>{kOurChromiumExtensionId} : registration.chromiumIds;
    const std::vector<std::string> firefoxIds =
        ours ? std::vector<std::string>{kOurFirefoxExtensionId} : registration.firefoxIds;
    if (!registration.root.empty() && registration.scope != Scope::System) {
        throw UsageError("--root needs --system: only the system-wide manifests are written below it");
    }
    const bool named = !registration.browserNames.empty();
    const std::string home = HomeFor(registration.scope);
    const std::string hostPath = HostBesideThisProgram();
    if (::access(hostPath.c_str(), X_OK) != 0) throw Failure(hostPath + " is missing: install drivesign-host beside drivesign");
    const std::string manifestHostPath = InstalledHostPath(hostPath, registration.root);

    std::vector<std::string> written;
    for (const Browser& browser : SelectBrowsers(registration.browserNames)) {
        const std::vector<std::string>& ids = browser.firefox ? firefoxIds : chromiumIds;
        if (ids.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " needs " + (browser.firefox ? "--firefox-id ID" : "--extension-id ID"));
        }
        const std::string installedPath = PathFor(browser, registration.scope, home, registration.userDataDir);
        if (installedPath.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " reads no system-wide folder; register it per user (without --system)");
        }
        const std::string path = registration.root + installedPath;
        // Every Chromium-family browser reads the same file in a profile folder.
        if (Contains(written, path)) continue;
        const std::string text = ManifestText(browser, manifestHostPath, ids);
        MakeFolders(FolderOf(path), kFolderMode);
        ReplaceFile(path, text.data(), text.size(), kManifestMode);
        written.push_back(path);
    }
    return written;
}

std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames,
                                         const std::string& userDataDir) {
    if (scope == Scope::System && !userDataDir.empty()) {
        throw UsageError("--user-data-dir names a per-user profile folder; it does not go with --system");
    }
    const std::string home = HomeFor(scope);
    std::vector<std::string> removed;
    for (const Browser& browser : SelectBrowsers(browserNames)) {
        const std::string path = PathFor(browser, scope, home, userDataDir);
        if (path.empty() || Contains(removed, path)) continue;
        if (::unlink(path.c_str()) == 0) {
            removed.push_back(path);
        } else if (errno != ENOENT) {
            throw Failure("cannot remove " + path + ": " + std::strerror(errno));
        }
    }
    return removed;
}

}  // namespace Tool
