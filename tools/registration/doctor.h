#pragma once
// Finding out why a page says the signing host is unavailable: the browser
// manifests and the host they point at (the key drive's part is
// provisioning/drive_findings.h).

#include <string>
#include <vector>

#include "common/finding.h"

namespace Tool {

// Checks, for every browser and scope, whether a manifest is there, parses
// and is valid, which extensions it allows, and whether the host it names
// answers "version". Each of extensionIds (Chromium or Firefox IDs) must be
// allowed by the manifests of its browser family. userDataDir, when given,
// is the profile folder of a Chromium-family browser whose manifest is
// checked as well. A broken or absent registration, or an ID that may not
// start the host, is a problem. Throws UsageError for an ID of neither form.
std::vector<Finding> Diagnose(const std::vector<std::string>& extensionIds, const std::string& userDataDir);

}  // namespace Tool
