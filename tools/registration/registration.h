#pragma once
// Installing and removing the host's native messaging manifests.

#include <string>
#include <vector>

#include "registration/manifests.h"

namespace Tool {

struct Registration {
    std::vector<std::string> chromiumIds;   // for Chrome, Chromium, Edge, Brave
    std::vector<std::string> firefoxIds;    // for Firefox
    std::vector<std::string> browserNames;  // empty: every browser that IDs were given for
    Scope scope = Scope::User;
    std::string userDataDir;  // when set, the Chromium family's manifest goes into this profile folder
    // The folder that stands for / when a package is built (empty: / itself).
    // The system-wide manifests are written below it and name the host by its
    // path below it, so drivesign must run from the copy installed there.
    std::string root;
    // Run by drivesign's Windows installer: rewrite the manifests it put
    // beside this program, each ID option a list (IDs separated by commas,
    // semicolons or blanks; an empty one stands for the drivesign
    // extension's ID of that family), and register nothing: the installer
    // owns the registry keys.
    bool forInstaller = false;
};

// What install did for one browser: the manifest file written, and what
// points the browser at it beyond the file (on Windows the registry key;
// empty elsewhere or when the file was already written for another browser).
struct Installed {
    std::string manifestPath;
    std::string registration;
};

// Writes the manifest of every chosen browser (each file atomically, folders
// created as needed) pointing at the drivesign-host beside this program,
// registers it where the platform needs that, and returns what was written. With no ID at all, the drivesign
// extension's own IDs are registered for both browser families. Throws UsageError for a malformed ID, a browser named
// without IDs for it, or a profile folder with
// --system, or a root without --system; Failure when drivesign-host is missing,
// not below root, or (system-wide, without root) where others than the
// administrators could change it, or when drivesign's installer owns the
// scope's registration (Platform::InstallerFolder) and would put its own
// manifests back; Platform::SystemError when the browsers' folders cannot
// be found or a file cannot be written.
std::vector<Installed> InstallManifests(const Registration& registration);

// Removes the manifests of the named browsers (all when none are named) in
// scope, the Chromium family's from the profile folder userDataDir when one is
// given, with their registrations, and returns what was removed (registry
// keys and manifest paths) in order. A manifest that the other scope's
// registration still names is kept. Throws Failure when drivesign's
// installer owns the scope's registration; Platform::SystemError when one
// exists but cannot be removed, when the browsers' folders cannot be found
// or when a registration cannot be removed.
std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames,
                                         const std::string& userDataDir);

}  // namespace Tool
