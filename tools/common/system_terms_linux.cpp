/*
 * Gives the Linux wording of the system terms. Drives are named by their mount point, drivesign is
 * installed with cmake or a package, and registration lives in JSON manifest files. Shell examples
 * are quoted for sh. Drives have no letters here, so DriveNamedByLetter returns nothing for every
 * value.
 */
#include "common/system_terms.h"

namespace Tool::Terms {

const char kDriveValue[] = "DIR";
const char kDriveHelp[] = "the root folder of the key drive (its mount point)";
const char kDriveExample[] = "MOUNTPOINT";
const char kDrivesAre[] = "mounted";
const char kDriveArrives[] = "plugged in and mounted";
const char kPlugIn[] = "plug the key drive in and mount it (most desktops mount it on their own)";
const char kDrivesListed[] =
    "Lists the removable drives the host sees right now, lettered from D: as the host letters them,\n"
    "with their mount points, device serials and container files.";
const char kNoSerial[] = "none (the disk reports none, or sysfs does not know it)";
const char kReinstall[] = "reinstall drivesign (cmake --install build, or its package)";
const char kAdministrators[] = "root";
const char kGuardedFolder[] = "/usr/local/bin";
// Linux install accepts --root DIR, so a package build can write the manifests below a staging
// folder.
const bool kInstallsBelowRoot = true;
const bool kHasInstaller = false;
const char kRegisterHow[] =
    "run drivesign install (for the drivesign extension), or with --extension-id ID (Chromium family) or "
    "--firefox-id ID (Firefox) for another extension";

// The manifest file is named after the host, so "org.drivesign.host" gives
// "org.drivesign.host.json".
std::string NoRegistration(const std::string& hostName) {
    return "there is no " + hostName + ".json in any browser's native messaging folder";
}

std::string NothingToRemove(const std::string& hostName) {
    return "No manifest of " + hostName + " was installed there; nothing to remove.";
}

// Single quotes are added around the text and nothing inside it is changed.
std::string QuotedArgument(const std::string& text) { return "'" + text + "'"; }

std::optional<std::string> DriveNamedByLetter(const std::string& /*value*/) { return std::nullopt; }

}  // namespace Tool::Terms
