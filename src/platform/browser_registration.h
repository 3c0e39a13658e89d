#pragma once
// How browsers find the manifests of native messaging hosts. On Linux each
// browser reads a folder of its own, so writing the manifest there is the
// registration; on Windows the manifest may be anywhere (drivesign puts it
// beside the host) and a registry key per browser names it.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// Per user, or for every user of the machine.
enum class RegistrationScope { User, System };

// Where the manifest of the host hostName is written for each browser in
// scope, by the browser's name (as in kBrowsers), when the host program is
// installed in hostFolder: on Linux the
// file hostName.json in the folder the browser reads (hostFolder is not
// used); on Windows a file per browser in hostFolder. A browser that reads
// no manifest in that scope is left out. Throws SystemError when the
// scope's folders cannot be found (on Linux per user: HOME is unset or not
// absolute).
std::map<std::string, std::string> ManifestPaths(RegistrationScope scope, const std::string& hostName,
                                                 const std::string& hostFolder);

// Makes browser find the manifest at manifestPath for hostName in scope.
// Returns what was registered beyond the file, for the user (on Windows the
// registry key); empty where the file in the browser's folder is all it
// takes (Linux). Throws SystemError when it cannot be registered.
std::string RegisterManifest(RegistrationScope scope, const std::string& browser, const std::string& hostName,
                             const std::string& manifestPath);

// Undoes RegisterManifest. Returns what was removed beyond the file, in
// order: on Windows the registry key, then each key above it that is left
// empty, up to the browser's vendor key below Software (such as
// Software\Mozilla\NativeMessagingHosts and Software\Mozilla, which
// RegisterManifest created where the browser is not installed); nothing when
// there was nothing. Throws SystemError when it exists but cannot be removed.
std::vector<std::string> UnregisterManifest(RegistrationScope scope, const std::string& browser,
                                            const std::string& hostName);

// The manifest each browser finds for hostName in scope, by browser name:
// on Linux the manifest files that exist in the browsers' folders; on
// Windows the files the registry keys name, whether they exist or not.
// Throws SystemError when the scope's folders cannot be found.
std::map<std::string, std::string> RegisteredManifests(RegistrationScope scope, const std::string& hostName);

// True where a Chromium-family browser started with --user-data-dir=DIR
// reads manifests from DIR/NativeMessagingHosts (Linux); on Windows browsers
// find them through the registry only.
bool ProfileFoldersHoldManifests();

// The folder where drivesign's Windows installer put the programs in scope,
// read from its registry key (kInstallerRegistryKey): that installer then
// owns the scope's registration, writes its manifests and puts them back
// on every upgrade and repair. Nothing where no installer did (and on Linux,
// where the Debian package's manifests are files like any other).
std::optional<std::string> InstallerFolder(RegistrationScope scope);

// Where registration in scope goes, in words for the help text.
std::string RegistrationPlaces(RegistrationScope scope);

// The program that a manifest's "path" member names, as the browser takes it:
// an absolute path as it stands; on Windows a relative path is taken from
// the manifest's folder. Nothing where browsers refuse a relative path (Linux).
std::optional<std::string> ManifestHostPath(const std::string& manifestPath, const std::string& pathMember);

}  // namespace Platform
