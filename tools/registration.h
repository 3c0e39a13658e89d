#pragma once
// Installing and removing the host's native messaging manifests.

#include <string>
#include <vector>

#include "manifests.h"

namespace Tool {

struct Registration {
    std::vector<std::string> chromiumIds;   // for Chrome, Chromium, Edge, Brave
    std::vector<std::string> firefoxIds;    // for Firefox
    std::vector<std::string> browserNames;  // empty: every browser that IDs were given for
    Scope scope = Scope::User;
};

// Writes the manifest of every chosen browser (each file atomically, folders
// created as needed) pointing at the drivesign-host beside this program, and
// returns the paths written. Throws UsageError for a malformed ID, for no ID
// at all, or for a browser named without IDs for it; Failure when
// drivesign-host is missing; Platform::SystemError when the browsers'
// folders cannot be found or a file cannot be written.
std::vector<std::string> InstallManifests(const Registration& registration);

// Removes the manifests of the named browsers (all when none are named) in
// scope and returns the paths removed. Throws Failure when one exists but
// cannot be removed, Platform::SystemError when the browsers' folders cannot
// be found.
std::vector<std::string> RemoveManifests(Scope scope, const std::vector<std::string>& browserNames);

}  // namespace Tool
