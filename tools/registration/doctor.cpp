#include "registration/doctor.h"

#include <algorithm>
#include <map>

#include "cli/system_terms.h"
#include "key_drive/drive_folder.h"
#include "key_drive/drive_report.h"
#include "registration/host_probe.h"
#include "registration/manifests.h"
#include "platform/durable_file.h"
#include "platform/system_error.h"
#include "cli/tool_error.h"

namespace Tool {
namespace {

using Verdict = Finding::Verdict;

constexpr char kReinstallFix[] = "run drivesign install again with the extension's ID (see drivesign install --help)";

std::string ScopeName(Scope scope) { return scope == Scope::User ? "per user" : "system-wide"; }

std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// Whether each of extensionIds is allowed by a manifest of its browser family
// (where, read for browser).
void CheckAllowedIds(const std::vector<std::string>& extensionIds, const Browser& browser, const std::string& where,
                     const ManifestReading& reading, std::vector<Finding>& findings) {
    for (const std::string& id : extensionIds) {
        if (IsFirefoxExtensionId(id) != browser.IsFirefox()) continue;
        if (std::find(reading.allowedIds.begin(), reading.allowedIds.end(), id) != reading.allowedIds.end()) {
            findings.push_back({Verdict::Ok, where + " allows " + id + " to start the host", ""});
        } else {
            findings.push_back({Verdict::Problem,
                                where + " does not allow " + id +
                                    ", so the browser reports the host as not found to that extension",
                                std::string("run drivesign install ") + (browser.IsFirefox() ? "--firefox-id " : "--extension-id ") +
                                    id + " (with --browser " + browser.name + " for this browser only)"});
        }
    }
}

// Whether the manifest read at where is valid and names a host that answers.
Finding ManifestFinding(const std::string& where, const ManifestReading& reading,
                        std::map<std::string, std::string>& probed) {
    const std::string& hostPath = reading.hostPath;
    const std::string allowed =
        "; allowed: " + (reading.allowedIds.empty() ? "none" : Joined(reading.allowedIds, ", "));
    if (!reading.problems.empty()) {
        return {Verdict::Problem, where + ": " + Joined(reading.problems, "; ") + allowed, kReinstallFix};
    }
    if (probed.count(hostPath) == 0) probed[hostPath] = ProbeHost(hostPath);
    if (!probed[hostPath].empty()) {
        return {Verdict::Problem, where + ": the host " + hostPath + " is broken: " + probed[hostPath] + allowed,
                std::string(Terms::kReinstall) + ", then " + kReinstallFix};
    }
    return {Verdict::Ok, where + " starts " + hostPath + ", which answers \"version\"" + allowed, ""};
}

// The manifests of every browser in every scope.
void CheckManifests(const std::vector<std::string>& extensionIds, const std::string& userDataDir,
                    std::vector<Finding>& findings) {
    std::map<bool, int> manifestsOfFamily;      // Firefox or not -> manifests found
    std::map<std::string, std::string> probed;  // host path -> what ProbeHost said
    std::vector<std::string> unregistered;
    int found = 0;
    std::map<Scope, ManifestPaths> registeredIn;
    for (const Scope scope : {Scope::User, Scope::System}) {
        try {
            registeredIn[scope] = Platform::RegisteredManifests(scope, kHostName);
        } catch (const Platform::SystemError& failure) {
            const char* which = scope == Scope::User ? "per-user" : "system-wide";
            findings.push_back({Verdict::Warning, std::string(failure.what()) + ": " + which + " manifests not checked", ""});
        }
    }
    for (const Browser& browser : KnownBrowsers()) {
        bool registered = false;
        for (const auto& [scope, manifests] : registeredIn) {
            const std::string path = ManifestPath(browser, manifests);
            if (path.empty()) continue;
            ++found;
            ++manifestsOfFamily[browser.IsFirefox()];
            registered = true;
            const std::string where = std::string(browser.title) + " (" + ScopeName(scope) + "): " + path;
            // Where a registry key names the manifest, it may name a file that is gone.
            if (!Platform::PathExists(path)) {
                findings.push_back({Verdict::Problem, where + " is registered but missing, so the browser cannot start the host",
                                    kReinstallFix});
                continue;
            }
            const ManifestReading reading = ReadManifest(path, browser);
            findings.push_back(ManifestFinding(where, reading, probed));
            CheckAllowedIds(extensionIds, browser, where, reading, findings);
        }
        if (!registered) unregistered.push_back(browser.title);
    }
    if (!userDataDir.empty()) {
        const std::string path = ProfileManifestPath(userDataDir);
        const std::string where = "Chromium family (profile " + userDataDir + "): " + path;
        if (Platform::PathExists(path)) {
            ++found;
            ++manifestsOfFamily[false];
            const ManifestReading reading = ReadManifest(path, SelectBrowsers({"chromium"}).front());
            findings.push_back(ManifestFinding(where, reading, probed));
            CheckAllowedIds(extensionIds, SelectBrowsers({"chromium"}).front(), where, reading, findings);
        } else {
            findings.push_back({Verdict::Problem, where + " is missing, so a browser using that profile cannot start the host",
                                "run drivesign install --user-data-dir " + userDataDir});
        }
    }
    for (const std::string& id : extensionIds) {
        if (found == 0 || manifestsOfFamily[IsFirefoxExtensionId(id)] > 0) continue;
        findings.push_back({Verdict::Problem,
                            "no " + std::string(IsFirefoxExtensionId(id) ? "Firefox" : "Chromium-family") +
                                " manifest allows " + id + ", so the browser reports the host as not found to it",
                            std::string("run drivesign install ") + (IsFirefoxExtensionId(id) ? "--firefox-id " : "--extension-id ") + id});
    }
    if (found == 0) {
        findings.push_back({Verdict::Problem,
                            std::string("no browser knows the host: there is no ") + kManifestFileName +
                                " in any browser's native messaging folder",
                            "run drivesign install (for the drivesign extension), or with --extension-id ID (Chromium "
                            "family) or --firefox-id ID (Firefox) for another extension"});
    } else if (!unregistered.empty()) {
        findings.push_back({Verdict::Note, "not registered with " + Joined(unregistered, ", ") +
                                               " (fine for browsers you do not use)", ""});
    }
}

// Removable drives whose file system keeps the key folder out of reach: a
// warning where the host cannot read it, a note where only creating it fails.
void CheckFileSystems(const std::vector<DriveListing>& drives, std::vector<Finding>& findings) {
    for (const DriveListing& listing : drives) {
        const std::string limit = KeyFolderLimit(listing.drive);
        if (limit.empty()) continue;
        const Verdict verdict = KeyFolderReadable(listing.drive) ? Verdict::Note : Verdict::Warning;
        findings.push_back({verdict, std::string("drive ") + listing.drive.letter + ": " + listing.drive.mountPoint +
                                         " is " + FileSystemName(listing.drive) + ": " + limit,
                            ""});
    }
}

void CheckDrives(std::vector<Finding>& findings) {
    const std::vector<DriveListing> drives = ListRemovableDrives();
    CheckFileSystems(drives, findings);
    if (drives.empty()) {
        findings.push_back({Verdict::Warning,
                            std::string("no removable drive is ") + Terms::kDrivesAre +
                                ", so pages get \"err_no_storage\" from the host",
                            Terms::kPlugIn});
        return;
    }
    for (const DriveListing& listing : drives) {
        if (listing.usedByHost) {
            findings.push_back({Verdict::Ok, std::string("key drive ") + listing.drive.letter + ": " +
                                                 listing.drive.mountPoint + " holds " + *listing.containerFile,
                                ""});
            // The certificate is inside the encrypted container: its end
            // cannot be read without the password.
            findings.push_back({Verdict::Note,
                                "when its certificate expires can be read only with the password",
                                "see it with drivesign check --drive " + listing.drive.mountPoint});
            return;
        }
    }
    findings.push_back({Verdict::Warning,
                        std::string("removable drives are ") + Terms::kDrivesAre +
                            ", but none holds a key container, so pages get \"err_no_storage\"",
                        std::string("see drivesign drives; write one with drivesign create --drive ") + Terms::kDriveExample});
}

}  // namespace

std::vector<Finding> Diagnose(const std::vector<std::string>& extensionIds, const std::string& userDataDir) {
    for (const std::string& id : extensionIds) {
        if (!IsChromiumExtensionId(id) && !IsFirefoxExtensionId(id)) {
            throw UsageError("'" + id + "' is neither a Chromium extension ID (32 letters a to p) nor a Firefox add-on ID");
        }
    }
    std::vector<Finding> findings;
    CheckManifests(extensionIds, userDataDir, findings);
    CheckDrives(findings);
    return findings;
}

}  // namespace Tool
