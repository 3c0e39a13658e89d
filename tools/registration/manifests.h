#pragma once
// Registering the host with browsers: the native messaging manifest that
// tells a browser which program answers for org.drivesign.host and which
// extensions may start it, in the folders each browser reads.

#include <map>
#include <string>
#include <vector>

#include "platform/browser_registration.h"
#include "registration/manifest_text.h"

namespace Tool {

using Scope = Platform::RegistrationScope;

// A manifest path for each browser in one scope, by browser name, as
// Platform::ManifestPaths or Platform::RegisteredManifests give them.
using ManifestPaths = std::map<std::string, std::string>;

// The browsers drivesign registers with, Chromium family first.
const std::vector<Browser>& KnownBrowsers();

// The browsers' names joined by ", ", with lastSeparator before the last:
// "chrome, chromium, edge, brave or firefox".
std::string BrowserNames(const std::string& lastSeparator);

// The browsers named (all known ones for an empty list). Throws UsageError
// for an unknown name.
std::vector<Browser> SelectBrowsers(const std::vector<std::string>& names);

// The manifest path of browser among paths; empty when the browser has none there.
std::string ManifestPath(const Browser& browser, const ManifestPaths& paths);

// The manifest path that a Chromium-family browser started with
// --user-data-dir=userDataDir reads (a relative folder taken from the
// current one, as the browser takes it). Throws UsageError where browsers
// read no manifest from a profile folder (Windows).
std::string ProfileManifestPath(const std::string& userDataDir);

// A Chromium extension ID: 32 letters from a to p.
bool IsChromiumExtensionId(const std::string& id);
// A Firefox add-on ID: "{GUID}" or "name@domain".
bool IsFirefoxExtensionId(const std::string& id);

// drivesign-host (drivesign-host.exe on Windows) in the folder of the running program.
std::string HostBesideThisProgram();

struct ManifestReading {
    std::vector<std::string> problems;    // one text per problem; empty when it is a valid manifest of this host
    std::string hostPath;                 // the program its "path" names, when it has one
    std::vector<std::string> allowedIds;  // the well-formed extension IDs it allows
};

// Reads the manifest file at path for browser.
ManifestReading ReadManifest(const std::string& path, const Browser& browser);

}  // namespace Tool
