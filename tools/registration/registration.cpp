#include "registration/registration.h"

#include <filesystem>
#include <system_error>

#include <algorithm>

#include "host/commands.h"
#include "platform/child_process.h"
#include "platform/durable_file.h"
#include "platform/module_directory.h"
#include "platform/program_guard.h"
#include "platform/system_error.h"
#include "common/system_terms.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// Browsers run as the user; a system-wide manifest must be readable by every user.
constexpr Platform::Access kManifestAccess = Platform::Access::EveryoneReads;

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

// Every user's browser runs a host registered system-wide: whoever can
// replace it could act as any of them.
void CheckGuarded(const std::string& hostPath) {
    const std::string why = Platform::WhyOthersCanChange(hostPath);
    if (why.empty()) return;
    throw Failure("every user's browser would run " + hostPath + ", but " + why + "; install drivesign where only " +
                  Terms::kAdministrators + " can change it (e.g. " + Terms::kGuardedFolder + ")");
}

// True when browser reads its manifest from the profile folder userDataDir.
bool InProfile(const Browser& browser, const std::string& userDataDir) {
    return !browser.IsFirefox() && !userDataDir.empty();
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The manifests registered in the scope other than scope; none when its
// folders cannot be found.
ManifestPaths RegisteredInOtherScope(Scope scope) {
    try {
        return Platform::RegisteredManifests(scope == Scope::User ? Scope::System : Scope::User, kHostName);
    } catch (const Platform::SystemError&) {
        return {};
    }
}

// The IDs of the installer's lists: separated by commas, semicolons or
// blanks, as an administrator may type them into a property.
std::vector<std::string> SplitIdLists(const std::vector<std::string>& lists) {
    std::vector<std::string> ids;
    for (const std::string& list : lists) {
        std::size_t start = 0;
        while ((start = list.find_first_not_of(",; \t", start)) != std::string::npos) {
            const std::size_t end = std::min(list.find_first_of(",; \t", start), list.size());
            ids.push_back(list.substr(start, end - start));
            start = end;
        }
    }
    return ids;
}

// The MSI package that installs drivesign in scope, for the messages that
// send an administrator there.
std::string InstallerPackage(Scope scope) {
    return std::string("drivesign-") + Host::kHostVersion + "-x64" + (scope == Scope::User ? "-per-user" : "") + ".msi";
}

std::string ScopeWords(Scope scope) { return scope == Scope::User ? "for you" : "for every user of this machine"; }

// Why the registration of scope is not drivesign's to change, where the
// installer owns it: changed by hand, its next upgrade or repair would undo
// it. Nothing where no installer does.
std::optional<std::string> InstallerOwnership(Scope scope) {
    const std::optional<std::string> folder = Platform::InstallerFolder(scope);
    if (!folder) return std::nullopt;
    return "drivesign's installer registered the host " + ScopeWords(scope) + " (in " + *folder +
           ") and puts its own manifests back on every upgrade and repair";
}

// What the installer runs after installing its files: its manifests beside
// this program, allowing the IDs it was given (the drivesign extension's
// where a family has none), each naming the host by its file name.
std::vector<Installed> WriteInstallerManifests(const Registration& registration) {
    if (!registration.browserNames.empty() || registration.scope == Scope::System ||
        !registration.userDataDir.empty()) {
        throw UsageError("--installer writes every manifest beside drivesign and takes only the ID options");
    }
    const std::vector<std::string> chromiumIds = SplitIdLists(registration.chromiumIds);
    const std::vector<std::string> firefoxIds = SplitIdLists(registration.firefoxIds);
    CheckIds(chromiumIds, IsChromiumExtensionId, "a Chromium extension ID (32 letters a to p)");
    CheckIds(firefoxIds, IsFirefoxExtensionId, "a Firefox add-on ID ({GUID} or name@domain)");
    const std::string hostPath = HostBesideThisProgram();
    const ManifestPaths paths =
        Platform::ManifestPaths(Scope::System, kHostName, Platform::DirectoryOfProgram(hostPath));
    const std::string hostName = hostPath.substr(Platform::DirectoryOfProgram(hostPath).size() + 1);
    std::vector<Installed> written;
    for (const Browser& browser : KnownBrowsers()) {
        const std::vector<std::string>& given = browser.IsFirefox() ? firefoxIds : chromiumIds;
        const std::string path = ManifestPath(browser, paths);
        const std::string text =
            ManifestText(browser, hostName, given.empty() ? std::vector<std::string>{OurExtensionId(browser)} : given);
        Platform::ReplaceFile(path, text.data(), text.size(), kManifestAccess);
        written.push_back({path, ""});
    }
    return written;
}

}  // namespace

std::vector<Installed> InstallManifests(const Registration& registration) {
    if (registration.forInstaller) return WriteInstallerManifests(registration);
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
    if (const std::optional<std::string> owned = InstallerOwnership(registration.scope)) {
        throw Failure(*owned + ": give it the extension IDs instead, e.g. msiexec /i " +
                      InstallerPackage(registration.scope) +
                      " EXTENSION_IDS=ID FIREFOX_IDS=ID (it keeps them for "
                      "later upgrades)");
    }
    const bool named = !registration.browserNames.empty();
    const std::string hostPath = HostBesideThisProgram();
    const ManifestPaths paths =
        Platform::ManifestPaths(registration.scope, kHostName, Platform::DirectoryOfProgram(hostPath));
    if (!Platform::IsRunnableProgram(hostPath))
        throw Failure(hostPath + " is missing: install drivesign-host beside drivesign");
    if (registration.scope == Scope::System && registration.root.empty()) CheckGuarded(hostPath);
    const std::string manifestHostPath = InstalledHostPath(hostPath, registration.root);

    std::vector<std::string> written;
    std::vector<Installed> installed;
    for (const Browser& browser : SelectBrowsers(registration.browserNames)) {
        const std::vector<std::string>& ids = browser.IsFirefox() ? firefoxIds : chromiumIds;
        if (ids.empty()) {
            if (!named) continue;
            throw UsageError(std::string(browser.title) + " needs " +
                             (browser.IsFirefox() ? "--firefox-id ID" : "--extension-id ID"));
        }
        const bool inProfile = InProfile(browser, registration.userDataDir);
        const std::string installedPath =
            inProfile ? ProfileManifestPath(registration.userDataDir) : ManifestPath(browser, paths);
        if (installedPath.empty()) {
            if (!named) continue;
            throw UsageError(std::string(browser.title) +
                             " reads no system-wide folder; register it per user (without --system)");
        }
        const std::string path = registration.root + installedPath;
        // Every Chromium-family browser reads the same file in a profile folder.
        if (Contains(written, path)) continue;
        const std::string text = ManifestText(browser, manifestHostPath, ids);
        Platform::MakeFolders(Platform::FolderOf(path), kManifestAccess);
        Platform::ReplaceFile(path, text.data(), text.size(), kManifestAccess);
        written.push_back(path);
        // A manifest below a root is registered when the package is installed.
        const bool registers = !inProfile && registration.root.empty();
        installed.push_back(
            {path, registers ? Platform::RegisterManifest(registration.scope, browser.name, kHostName, path) : ""});
    }
    return installed;
}

std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames,
                                         const std::string& userDataDir) {
    if (scope == Scope::System && !userDataDir.empty()) {
        throw UsageError("--user-data-dir names a per-user profile folder; it does not go with --system");
    }
    if (const std::optional<std::string> owned = InstallerOwnership(scope)) {
        throw Failure(*owned + ": remove drivesign in Apps (Installed apps) or with msiexec /x " +
                      InstallerPackage(scope));
    }
    const ManifestPaths registered = Platform::RegisteredManifests(scope, kHostName);
    const ManifestPaths otherScope = RegisteredInOtherScope(scope);
    std::vector<std::string> removed;
    for (const Browser& browser : SelectBrowsers(browserNames)) {
        const bool inProfile = InProfile(browser, userDataDir);
        if (!inProfile) {
            const std::vector<std::string> keys = Platform::UnregisterManifest(scope, browser.name, kHostName);
            removed.insert(removed.end(), keys.begin(), keys.end());
        }
        const std::string path = inProfile ? ProfileManifestPath(userDataDir) : ManifestPath(browser, registered);
        if (path.empty() || Contains(removed, path)) continue;
        if (!inProfile && ManifestPath(browser, otherScope) == path) continue;
        if (Platform::RemoveFile(path)) removed.push_back(path);
    }
    return removed;
}

}  // namespace Tool
