#pragma once
// Finding out why a page says the signing host is unavailable: the browser
// manifests, the host they point at, and the key drive.

#include <string>
#include <vector>

#include "base/secure_memory.h"

namespace Tool {

struct Finding {
    enum class Verdict { Ok, Note, Warning, Problem };
    Verdict verdict;
    std::string text;
    std::string fix;  // what to do; empty when nothing needs doing
};

// Checks, for every browser and scope, whether a manifest is there, parses
// and is valid, which extensions it allows, and whether the host it names
// answers "version"; then which removable drives are mounted and whether one
// holds a container. Each of extensionIds (Chromium or Firefox IDs) must be
// allowed by the manifests of its browser family. userDataDir, when given,
// is the profile folder of a Chromium-family browser whose manifest is
// checked as well. A missing key drive is a
// warning (the page then says "err_no_storage"); a broken or absent
// registration, or an ID that may not start the host, is a problem. Throws
// UsageError for an ID of neither form. Given password (else null), the
// key drive's container is opened with it as the host would: a key that
// awaits its certificate, a certificate that expires soon or has expired,
// and a container that does not open are warnings; without it, a note says
// that only the password shows them.
std::vector<Finding> Diagnose(const std::vector<std::string>& extensionIds, const std::string& userDataDir,
                              const Base::SecureBytes* password = nullptr);

}  // namespace Tool
