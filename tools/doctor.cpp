/*
 * Diagnose gathers what drivesign doctor reports in two passes: first the manifests of every known
 * browser in both scopes, then the removable drives. Each manifest on disk is checked for
 * problems, and the host it names is started with ProbeHost. Probe results are cached, so a host
 * shared by several manifests is started once. The drive pass looks for a drive the host would
 * use. Findings are appended to one vector in the order they are made.
 */
#include "doctor.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "drive_report.h"
#include "host_probe.h"
#include "manifests.h"
#include "platform/system_error.h"

namespace Tool {
namespace {

using Verdict = Finding::Verdict;

constexpr char kReinstallFix[] = "run drivesign install again with the extension's ID (see drivesign install --help)";

std::string ScopeName(Scope scope) { return scope == Scope::User ? "per user" : "system-wide"; }

// The separator goes only between texts: {"a", "b"} with ", " gives "a, b", and an empty list
// gives an empty string.
std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// The manifests of every browser in every scope.
void CheckManifests(std::vector<Finding>& findings) {
    std::map<std::string, std::string> probed;  // host path -> what ProbeHost said
    std::vector<std::string> unregistered;
    int found = 0;
    // A scope whose folders cannot be found gets one warning and is left out of this map, so the
    // browser loop skips it.
    std::map<Scope, ManifestFolders> folders;
    for (const Scope scope : {Scope::User, Scope::System}) {
        try {
            folders[scope] = Platform::NativeMessagingFolders(scope);
        } catch (const Platform::SystemError& failure) {
            const char* which = scope == Scope::User ? "per-user" : "system-wide";
            findings.push_back({Verdict::Warning, std::string(failure.what()) + ": " + which + " manifests not checked", ""});
        }
    }
    for (const Browser& browser : KnownBrowsers()) {
        bool registered = false;
        for (const auto& [scope, scopeFolders] : folders) {
            const std::string path = ManifestPath(browser, scopeFolders);
            std::error_code ignored;
            // A path that is empty, is not on disk or cannot be checked counts as no manifest for
            // this browser in this scope.
            if (path.empty() || !std::filesystem::exists(path, ignored)) continue;
            ++found;
            registered = true;
            const std::string where = browser.title + " (" + ScopeName(scope) + "): " + path;
            std::string hostPath;
            // hostPath is filled through the reference and read below as the host this manifest
            // starts.
            const std::vector<std::string> problems = ManifestProblems(path, browser, hostPath);
            if (!problems.empty()) {
                findings.push_back({Verdict::Problem, where + ": " + Joined(problems, "; "), kReinstallFix});
                continue;
            }
            // Each distinct host path is probed once. Later manifests naming the same host reuse
            // the answer, and each such manifest still gets its own finding.
            if (probed.count(hostPath) == 0) probed[hostPath] = ProbeHost(hostPath);
            // An empty result from ProbeHost means the host answered correctly.
            if (!probed[hostPath].empty()) {
                findings.push_back({Verdict::Problem, where + ": the host " + hostPath + " is broken: " + probed[hostPath],
                                    "reinstall drivesign (cmake --install build), then " + std::string(kReinstallFix)});
                continue;
            }
            findings.push_back({Verdict::Ok, where + " starts " + hostPath + ", which answers \"version\"", ""});
        }
        // A browser with a manifest in any scope counts as registered, even when that manifest has
        // problems.
        if (!registered) unregistered.push_back(browser.title);
    }
    // found counts manifests on disk whatever their verdict. Zero means no browser can start the
    // host at all, which is reported as a problem instead of the note about some browsers.
    if (found == 0) {
        findings.push_back({Verdict::Problem,
                            std::string("no browser knows the host: there is no ") + kManifestFileName +
                                " in any browser's native messaging folder",
                            "run drivesign install --extension-id ID (Chromium family) or --firefox-id ID (Firefox)"});
    } else if (!unregistered.empty()) {
        findings.push_back({Verdict::Note, "not registered with " + Joined(unregistered, ", ") +
                                               " (fine for browsers you do not use)", ""});
    }
}

void CheckDrives(std::vector<Finding>& findings) {
    const std::vector<DriveListing> drives = ListRemovableDrives();
    // With no drive there is nothing further to check, so only the warning is added.
    if (drives.empty()) {
        findings.push_back({Verdict::Warning,
                            "no removable drive is mounted, so pages get \"err_no_storage\" from the host",
                            "plug the key drive in and mount it (most desktops mount it on their own)"});
        return;
    }
    for (const DriveListing& listing : drives) {
        // The first drive the host uses gives the one Ok finding and ends the check; other drives
        // get none. containerFile is read for that drive.
        if (listing.usedByHost) {
            findings.push_back({Verdict::Ok, std::string("key drive ") + listing.drive.letter + ": " +
                                                 listing.drive.mountPoint + " holds " + *listing.containerFile,
                                ""});
            return;
        }
    }
    // Reached only when drives exist but none of them is used by the host.
    findings.push_back({Verdict::Warning,
                        "removable drives are mounted, but none holds a key container, so pages get \"err_no_storage\"",
                        "see drivesign drives; write one with drivesign create --drive MOUNTPOINT"});
}

}  // namespace

std::vector<Finding> Diagnose() {
    std::vector<Finding> findings;
    CheckManifests(findings);
    CheckDrives(findings);
    return findings;
}

}  // namespace Tool
