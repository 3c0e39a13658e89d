/*
 * Writes and removes the native messaging manifests that point browsers at the host program beside
 * this one. InstallManifests validates the IDs and option combinations, locates the host, and
 * rebases its path when writing below a root folder. It then writes one manifest per selected
 * browser, skipping any path already written. RemoveManifests walks the same selection and deletes
 * whatever exists. Both resolve each browser's file through PathFor, so for browsers not flagged
 * firefox a given profile folder replaces the standard folder.
 */
#include "registration.h"

#include <filesystem>
#include <system_error>

#include <algorithm>

#include "platform/child_process.h"
#include "platform/durable_file.h"
#include "tool_error.h"

namespace Tool {
namespace {

// Browsers run as the user; a system-wide manifest must be readable by every user.
constexpr Platform::Access kManifestAccess = Platform::Access::EveryoneReads;

// isValid and what come in pairs, such as IsFirefoxExtensionId with its description, so the
// message names the expected form. The first bad ID stops the loop.
void CheckIds(const std::vector<std::string>& ids, bool (*isValid)(const std::string&), const char* what) {
    for (const std::string& id : ids) {
        if (!isValid(id)) throw UsageError("'" + id + "' is not " + what);
    }
}

// The host as the manifests name it: its path below root once root is /.
std::string InstalledHostPath(const std::string& hostPath, const std::string& root) {
    if (root.empty()) return hostPath;
    std::error_code error;
    // canonical resolves symlinks and "..", so the prefix test below compares against the real
    // root. A root that does not exist fails here.
    const std::string rootPath = std::filesystem::canonical(root, error).string();
    if (error) throw Failure("cannot use " + root + " as the root folder: " + error.message());
    // The trailing slash keeps a sibling such as /mnt/rootx from passing for /mnt/root. For
    // example, root /mnt/root and host /mnt/root/usr/bin/h give /usr/bin/h.
    if (hostPath.rfind(rootPath + "/", 0) != 0) {
        throw Failure(hostPath + " is not below " + rootPath + ": run the drivesign installed there");
    }
    return hostPath.substr(rootPath.size());
}

// Where browser reads its manifest: the profile folder userDataDir for the
// Chromium family when one is given, else its folder among folders.
std::string PathFor(const Browser& browser, const ManifestFolders& folders, const std::string& userDataDir) {
    if (!browser.firefox && !userDataDir.empty()) return ProfileManifestPath(userDataDir);
    return ManifestPath(browser, folders);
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
    // With no IDs at all, the project's own extension IDs are used for both families, so a bare
    // install still writes manifests.
    const bool ours = registration.chromiumIds.empty() && registration.firefoxIds.empty();
    const std::vector<std::string> chromiumIds =
        ours ? std::vector<std::string>{kOurChromiumExtensionId} : registration.chromiumIds;
    const std::vector<std::string> firefoxIds =
        ours ? std::vector<std::string>{kOurFirefoxExtensionId} : registration.firefoxIds;
    if (!registration.root.empty() && registration.scope != Scope::System) {
        throw UsageError("--root needs --system: only the system-wide manifests are written below it");
    }
    // When browsers were named, a browser that cannot be served is an error; otherwise it is
    // skipped silently.
    const bool named = !registration.browserNames.empty();
    const ManifestFolders folders = Platform::NativeMessagingFolders(registration.scope);
    const std::string hostPath = HostBesideThisProgram();
    if (!Platform::IsRunnableProgram(hostPath)) throw Failure(hostPath + " is missing: install drivesign-host beside drivesign");
    const std::string manifestHostPath = InstalledHostPath(hostPath, registration.root);

    std::vector<std::string> written;
    for (const Browser& browser : SelectBrowsers(registration.browserNames)) {
        const std::vector<std::string>& ids = browser.firefox ? firefoxIds : chromiumIds;
        if (ids.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " needs " + (browser.firefox ? "--firefox-id ID" : "--extension-id ID"));
        }
        const std::string installedPath = PathFor(browser, folders, registration.userDataDir);
        if (installedPath.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " reads no system-wide folder; register it per user (without --system)");
        }
        // registration.root is prefixed verbatim to the installed path. With root /mnt/root the
        // file lands under that folder, while manifestHostPath names the host as it is seen once
        // that root is /.
        const std::string path = registration.root + installedPath;
        // Every Chromium-family browser reads the same file in a profile folder.
        if (Contains(written, path)) continue;
        const std::string text = ManifestText(browser, manifestHostPath, ids);
        Platform::MakeFolders(std::filesystem::path(path).parent_path().string(), kManifestAccess);
        Platform::ReplaceFile(path, text.data(), text.size(), kManifestAccess);
        written.push_back(path);
    }
    return written;
}

std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames,
                                         const std::string& userDataDir) {
    if (scope == Scope::System && !userDataDir.empty()) {
        throw UsageError("--user-data-dir names a per-user profile folder; it does not go with --system");
    }
    const ManifestFolders folders = Platform::NativeMessagingFolders(scope);
    std::vector<std::string> removed;
    for (const Browser& browser : SelectBrowsers(browserNames)) {
        // Unlike install, an empty path is skipped whether or not browsers were named, and no root
        // prefix applies.
        const std::string path = PathFor(browser, folders, userDataDir);
        if (path.empty() || Contains(removed, path)) continue;
        std::error_code error;
        // remove returns false with no error when the file is already absent, which is not a
        // failure; only a real error throws.
        if (std::filesystem::remove(path, error)) {
            removed.push_back(path);
        } else if (error) {
            throw Failure("cannot remove " + path + ": " + error.message());
        }
    }
    return removed;
}

}  // namespace Tool
