#include "registration.h"

#include <filesystem>
#include <system_error>

#include "platform/child_process.h"
#include "platform/durable_file.h"
#include "tool_error.h"

namespace Tool {
namespace {

// Browsers run as the user; a system-wide manifest must be readable by every user.
constexpr Platform::Access kManifestAccess = Platform::Access::EveryoneReads;

void CheckIds(const std::vector<std::string>& ids, bool (*isValid)(const std::string&), const char* what) {
    for (const std::string& id : ids) {
        if (!isValid(id)) throw UsageError("'" + id + "' is not " + what);
    }
}

}  // namespace

std::vector<std::string> InstallManifests(const Registration& registration) {
    CheckIds(registration.chromiumIds, IsChromiumExtensionId, "a Chromium extension ID (32 letters a to p)");
    CheckIds(registration.firefoxIds, IsFirefoxExtensionId, "a Firefox add-on ID ({GUID} or name@domain)");
    if (registration.chromiumIds.empty() && registration.firefoxIds.empty()) {
        throw UsageError("give the extension's ID: --extension-id ID and/or --firefox-id ID");
    }
    const bool named = !registration.browserNames.empty();
    const ManifestFolders folders = Platform::NativeMessagingFolders(registration.scope);
    const std::string hostPath = HostBesideThisProgram();
    if (!Platform::IsRunnableProgram(hostPath)) throw Failure(hostPath + " is missing: install drivesign-host beside drivesign");

    std::vector<std::string> written;
    for (const Browser& browser : SelectBrowsers(registration.browserNames)) {
        const std::vector<std::string>& ids = browser.firefox ? registration.firefoxIds : registration.chromiumIds;
        if (ids.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " needs " + (browser.firefox ? "--firefox-id ID" : "--extension-id ID"));
        }
        const std::string path = ManifestPath(browser, folders);
        if (path.empty()) {
            if (!named) continue;
            throw UsageError(browser.title + " reads no system-wide folder; register it per user (without --system)");
        }
        const std::string text = ManifestText(browser, hostPath, ids);
        Platform::MakeFolders(std::filesystem::path(path).parent_path().string(), kManifestAccess);
        Platform::ReplaceFile(path, text.data(), text.size(), kManifestAccess);
        written.push_back(path);
    }
    return written;
}

std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames) {
    const ManifestFolders folders = Platform::NativeMessagingFolders(scope);
    std::vector<std::string> removed;
    for (const Browser& browser : SelectBrowsers(browserNames)) {
        const std::string path = ManifestPath(browser, folders);
        if (path.empty()) continue;
        std::error_code error;
        if (std::filesystem::remove(path, error)) {
            removed.push_back(path);
        } else if (error) {
            throw Failure("cannot remove " + path + ": " + error.message());
        }
    }
    return removed;
}

}  // namespace Tool
