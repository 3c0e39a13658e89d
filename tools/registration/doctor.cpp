/*
 * Builds the findings that explain why a browser cannot reach the signing host. Diagnose checks
 * the form of the IDs and hands off to CheckManifests, which gets each scope's registered
 * manifests from the platform. For every known browser it checks that each registered manifest
 * exists, reads correctly, names a host that answers, and allows the given IDs. It also weighs
 * per-user against system-wide registration. A profile manifest check, per-family ID checks and a
 * closing summary follow. Host probe results are cached by path in one shared map, so a host named
 * by several manifests is started only once.
 */
#include "registration/doctor.h"

#include <algorithm>
#include <map>

#include "common/system_terms.h"
#include "registration/host_probe.h"
#include "registration/manifests.h"
#include "platform/browser_registration.h"
#include "platform/durable_file.h"
#include "platform/system_error.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

using Verdict = Finding::Verdict;

constexpr char kReinstallFix[] = "run drivesign install again with the extension's ID (see drivesign install --help)";
constexpr char kInstallerFix[] =
    "repair drivesign (msiexec /fa with its package), or install it again with the extension's ID "
    "(EXTENSION_IDS=ID or FIREFOX_IDS=ID)";

std::string ScopeName(Scope scope) { return scope == Scope::User ? "per user" : "system-wide"; }

// How to mend the registration of scope: through the installer where it
// owns it, else with drivesign install.
std::string ReinstallFix(Scope scope) { return Platform::InstallerFolder(scope) ? kInstallerFix : kReinstallFix; }

// How to allow the extension id in the manifest of browser in scope.
std::string AllowFix(Scope scope, const Browser& browser, const std::string& id) {
    // When the installer owns the scope's registration, the remedy reinstalls with the installer
    // property for the ID's family. Otherwise it gives the command-line option for that family.
    if (Platform::InstallerFolder(scope)) {
        return std::string("install drivesign again with ") +
               (browser.IsFirefox() ? "FIREFOX_IDS=" : "EXTENSION_IDS=") + id +
               " (msiexec /i with its package; it keeps the IDs for later upgrades)";
    }
    return std::string("run drivesign install ") + (browser.IsFirefox() ? "--firefox-id " : "--extension-id ") + id +
           " (with --browser " + browser.name + " for this browser only)";
}

// Browsers take the per-user registration when there is one: what a
// system-wide one says then does not count.
void CheckPrecedence(const Browser& browser, const std::map<Scope, ManifestPaths>& registeredIn,
                     std::vector<Finding>& findings) {
    const auto user = registeredIn.find(Scope::User);
    const auto system = registeredIn.find(Scope::System);
    // Only a browser registered in both scopes can have one registration hide the other. A missing
    // scope, or an empty path for this browser, ends the check.
    if (user == registeredIn.end() || system == registeredIn.end()) return;
    const std::string userPath = ManifestPath(browser, user->second);
    const std::string systemPath = ManifestPath(browser, system->second);
    if (userPath.empty() || systemPath.empty()) return;
    const std::string uses = std::string(browser.title) + " uses the per-user registration";
    // The same path in both scopes is only a note: the browser reads one file either way, so
    // nothing is hidden.
    if (userPath == systemPath) {
        findings.push_back({Verdict::Note, uses + ", which names the same manifest as the system-wide one", ""});
        return;
    }
    findings.push_back({Verdict::Warning,
                        uses + " (" + userPath + "), which hides the system-wide one (" + systemPath +
                            "): the host and extensions of the system-wide manifest do not count",
                        Platform::InstallerFolder(Scope::User)
                            ? std::string("remove drivesign (for me) in Apps if the system-wide one is meant")
                            : std::string("drivesign uninstall --browser ") + browser.name +
                                  " removes the per-user one if the system-wide one is meant"});
}

std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    // The separator goes only between items; for example, {a, b} with ", " gives "a, b", and an
    // empty list gives an empty string.
    for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// Whether the manifest (where, read for browser) allows the extension id.
Finding AllowedIdFinding(const std::string& id, const Browser& browser, Scope scope, const std::string& where,
                         const ManifestReading& reading) {
    if (std::find(reading.allowedIds.begin(), reading.allowedIds.end(), id) != reading.allowedIds.end()) {
        return {Verdict::Ok, where + " allows " + id + " to start the host", ""};
    }
    return {Verdict::Problem,
            where + " does not allow " + id + ", so the browser reports the host as not found to that extension",
            AllowFix(scope, browser, id)};
}

// Whether each of extensionIds is allowed by a manifest of its browser family
// (where, read for browser).
void CheckAllowedIds(const std::vector<std::string>& extensionIds, const Browser& browser, Scope scope,
                     const std::string& where, const ManifestReading& reading, std::vector<Finding>& findings) {
    for (const std::string& id : extensionIds) {
        // An ID is checked only against manifests of its own family, so IDs of the other family
        // are never reported against this manifest.
        if (IsFirefoxExtensionId(id) == browser.IsFirefox()) {
            findings.push_back(AllowedIdFinding(id, browser, scope, where, reading));
        }
    }
}

// Whether the manifest read at where is valid and names a host that answers.
Finding ManifestFinding(const std::string& where, const ManifestReading& reading, const std::string& reinstallFix,
                        std::map<std::string, std::string>& probed) {
    const std::string& hostPath = reading.hostPath;
    const std::string allowed =
        "; allowed: " + (reading.allowedIds.empty() ? "none" : Joined(reading.allowedIds, ", "));
    // A manifest with parse or validity problems yields one Problem that lists them with the
    // allowed IDs. Its host is not probed.
    if (!reading.problems.empty()) {
        return {Verdict::Problem, where + ": " + Joined(reading.problems, "; ") + allowed, reinstallFix};
    }
    // ProbeHost returns an empty string for a healthy host. The entry is cached even when empty,
    // so a host shared by several manifests runs once.
    if (probed.count(hostPath) == 0) probed[hostPath] = ProbeHost(hostPath);
    if (!probed[hostPath].empty()) {
        return {Verdict::Problem, where + ": the host " + hostPath + " is broken: " + probed[hostPath] + allowed,
                std::string(Terms::kReinstall) + ", then " + reinstallFix};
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
    // A scope whose registrations cannot be listed is left out of registeredIn and reported as a
    // warning, so the other scope is still checked.
    for (const Scope scope : {Scope::User, Scope::System}) {
        try {
            registeredIn[scope] = Platform::RegisteredManifests(scope, kHostName);
        } catch (const Platform::SystemError& failure) {
            const char* which = scope == Scope::User ? "per-user" : "system-wide";
            findings.push_back(
                {Verdict::Warning, std::string(failure.what()) + ": " + which + " manifests not checked", ""});
        }
    }
    for (const Browser& browser : KnownBrowsers()) {
        bool registered = false;
        // found and manifestsOfFamily count every registered manifest, including ones found
        // missing below. A registration therefore keeps the later "no manifest allows" and "no
        // browser knows" findings from firing.
        for (const auto& [scope, manifests] : registeredIn) {
            const std::string path = ManifestPath(browser, manifests);
            if (path.empty()) continue;
            ++found;
            ++manifestsOfFamily[browser.IsFirefox()];
            registered = true;
            const std::string where = std::string(browser.title) + " (" + ScopeName(scope) + "): " + path;
            // Where a registry key names the manifest, it may name a file that is gone.
            if (!Platform::PathExists(path)) {
                findings.push_back({Verdict::Problem,
                                    where + " is registered but missing, so the browser cannot start the host",
                                    ReinstallFix(scope)});
                continue;
            }
            const ManifestReading reading = ReadManifest(path, browser);
            findings.push_back(ManifestFinding(where, reading, ReinstallFix(scope), probed));
            CheckAllowedIds(extensionIds, browser, scope, where, reading, findings);
        }
        // Runs once per browser after both scopes are read, so a hidden system-wide manifest is
        // flagged even when it is healthy on its own.
        CheckPrecedence(browser, registeredIn, findings);
        if (!registered) unregistered.emplace_back(browser.title);
    }
    // The profile manifest is read as for the browser named chromium and treated as per-user,
    // since a profile folder belongs to one user.
    if (!userDataDir.empty()) {
        const std::string path = ProfileManifestPath(userDataDir);
        const std::string where = "Chromium family (profile " + userDataDir + "): " + path;
        if (Platform::PathExists(path)) {
            ++found;
            ++manifestsOfFamily[false];
            const ManifestReading reading = ReadManifest(path, SelectBrowsers({"chromium"}).front());
            findings.push_back(ManifestFinding(where, reading, kReinstallFix, probed));
            CheckAllowedIds(extensionIds, SelectBrowsers({"chromium"}).front(), Scope::User, where, reading, findings);
        } else {
            findings.push_back({Verdict::Problem,
                                where + " is missing, so a browser using that profile cannot start the host",
                                "run drivesign install --user-data-dir " + userDataDir});
        }
    }
    for (const std::string& id : extensionIds) {
        // With nothing registered at all, this per-ID check is skipped, leaving the single "no
        // browser knows the host" finding below. Otherwise, an ID whose family has no manifest
        // gets its own problem.
        if (found == 0 || manifestsOfFamily[IsFirefoxExtensionId(id)] > 0) continue;
        findings.push_back({Verdict::Problem,
                            "no " + std::string(IsFirefoxExtensionId(id) ? "Firefox" : "Chromium-family") +
                                " manifest allows " + id + ", so the browser reports the host as not found to it",
                            std::string("run drivesign install ") +
                                (IsFirefoxExtensionId(id) ? "--firefox-id " : "--extension-id ") + id});
    }
    // Browsers without any registration are only a note, and only when some other browser has one.
    if (found == 0) {
        findings.push_back(
            {Verdict::Problem, "no browser knows the host: " + Terms::NoRegistration(kHostName), Terms::kRegisterHow});
    } else if (!unregistered.empty()) {
        findings.push_back({Verdict::Note,
                            "not registered with " + Joined(unregistered, ", ") + " (fine for browsers you do not use)",
                            ""});
    }
}

}  // namespace

std::vector<Finding> Diagnose(const std::vector<std::string>& extensionIds, const std::string& userDataDir) {
    // IDs are validated before any platform call, so a mistyped ID gives a UsageError rather than
    // a list of findings.
    for (const std::string& id : extensionIds) {
        if (!IsChromiumExtensionId(id) && !IsFirefoxExtensionId(id)) {
            throw UsageError("'" + id +
                             "' is neither a Chromium extension ID (32 letters a to p) nor a Firefox add-on ID");
        }
    }
    std::vector<Finding> findings;
    CheckManifests(extensionIds, userDataDir, findings);
    return findings;
}

}  // namespace Tool
