/*
 * Works out where Linux browsers look for native messaging manifests: per-user folders below HOME
 * or the config folder, or fixed system folders, one per browser listed in kBrowsers. Placing a
 * manifest in those folders is all the registration there is, so registering and unregistering do
 * nothing. Finding a registration only checks whether each manifest file exists.
 */
#include "platform/browser_registration.h"

#include <cstdlib>
#include <filesystem>

#include "platform/browsers.h"
#include "platform/durable_file.h"
#include "platform/system_error.h"

namespace Platform {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // Throws when HOME is unset or relative (for example "home/me"), rather than building folders
    // from it.
    if (home == nullptr || home[0] != '/') throw SystemError("HOME is not set to an absolute folder");
    return home;
}

// The Chromium family reads its per-user folders below XDG_CONFIG_HOME when
// that is set to an absolute folder, else below HOME/.config.
std::string ConfigFolder(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') return configHome;
    return home + "/.config";
}

// The folder each browser reads manifests from in scope, by browser name.
std::map<std::string, std::string> NativeMessagingFolders(RegistrationScope scope) {
    // HOME matters only for the per-user folders.
    const std::string home = scope == RegistrationScope::User ? HomeFolder() : std::string();
    std::map<std::string, std::string> folders;
    for (const Browser& browser : kBrowsers) {
        // Firefox's user folder hangs off HOME itself, the others off the config folder; in the
        // system scope a browser whose linuxSystemFolder is empty gets no entry.
        if (scope == RegistrationScope::User) {
            folders[browser.name] = (browser.IsFirefox() ? home : ConfigFolder(home)) + "/" + browser.linuxUserFolder;
        } else if (browser.linuxSystemFolder[0] != '\0') {
            folders[browser.name] = browser.linuxSystemFolder;
        }
    }
    return folders;
}

}  // namespace

std::map<std::string, std::string> ManifestPaths(RegistrationScope scope, const std::string& hostName,
                                                 const std::string& /*hostFolder*/) {
    std::map<std::string, std::string> paths;
    for (const auto& [browser, folder] : NativeMessagingFolders(scope)) {
        // For example, hostName "h" under folder "/f" gives "/f/h.json".
        paths[browser] = (std::filesystem::path(folder) / (hostName + ".json")).string();
    }
    return paths;
}

// The browsers read their folders themselves.
std::string RegisterManifest(RegistrationScope /*scope*/, const std::string& /*browser*/,
                             const std::string& /*hostName*/, const std::string& /*manifestPath*/) {
    return "";
}

std::vector<std::string> UnregisterManifest(RegistrationScope /*scope*/, const std::string& /*browser*/,
                                            const std::string& /*hostName*/) {
    return {};
}

// Always nothing, whatever the scope.
std::optional<std::string> InstallerFolder(RegistrationScope /*scope*/) { return std::nullopt; }

std::map<std::string, std::string> RegisteredManifests(RegistrationScope scope, const std::string& hostName) {
    std::map<std::string, std::string> found;
    // The host folder plays no part on Linux, so an empty one is passed.
    for (const auto& [browser, path] : ManifestPaths(scope, hostName, "")) {
        if (PathExists(path)) found[browser] = path;
    }
    return found;
}

bool ProfileFoldersHoldManifests() { return true; }

std::string RegistrationPlaces(RegistrationScope scope) {
    return scope == RegistrationScope::User
               ? "below XDG_CONFIG_HOME or HOME/.config for the Chromium family, below HOME for Firefox"
               : "the system-wide folders under /etc and /usr/lib (needs root)";
}

std::optional<std::string> ManifestHostPath(const std::string& /*manifestPath*/, const std::string& pathMember) {
    // A relative path member is refused rather than resolved against the manifest's folder; an
    // absolute one comes back unchanged.
    if (!std::filesystem::path(pathMember).is_absolute()) return std::nullopt;
    return pathMember;
}

}  // namespace Platform
