#pragma once
// What a native messaging manifest of the host says: the host's name, the
// drivesign extension's own IDs and the manifest text. Only json-c and the
// browser table, so that the Windows packages' manifests are made by this
// same code at build time.

#include <string>
#include <vector>

#include "platform/browsers.h"

namespace Tool {

inline constexpr char kHostName[] = "org.drivesign.host";
inline constexpr char kManifestFileName[] = "org.drivesign.host.json";
inline constexpr char kHostProgramName[] = "drivesign-host";

// The drivesign browser extension's own IDs, which install registers when no
// ID is given: the Chromium ID follows from the "key" of the extension's
// manifest, the Firefox ID is its gecko id there.
inline constexpr char kOurChromiumExtensionId[] = "opfdjakojceonmfocfiodkekelpkjcnh";
inline constexpr char kOurFirefoxExtensionId[] = "drivesign@drivesign.org";

// A Chromium family manifest allows an extension as this prefix, its ID and "/".
inline constexpr char kChromeOriginPrefix[] = "chrome-extension://";

using Browser = Platform::Browser;

// The drivesign extension's own ID for browser's family.
const char* OurExtensionId(const Browser& browser);

// The manifest text for browser: name, description, hostPath (absolute, or
// on Windows relative to the manifest's folder), type "stdio", and the
// extension IDs as allowed_origins ("chrome-extension://ID/") or, for
// Firefox, allowed_extensions.
std::string ManifestText(const Browser& browser, const std::string& hostPath, const std::vector<std::string>& ids);

}  // namespace Tool
