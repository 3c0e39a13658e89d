/*
 * Implements "install" and "uninstall", which register and remove the host's native messaging
 * manifests for browsers. RunInstall copies the command line into a Registration and prints each
 * manifest path that InstallManifests wrote, plus any registration it made. RunUninstall prints
 * each path that RemoveManifests removed. Both commands share the browser, system and
 * user-data-dir options. Constants in Terms decide whether --root and --installer are offered and
 * whether the help text mentions the installer.
 */
#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "registration/manifests.h"
#include "registration/registration.h"

namespace Tool {
namespace {

// The scope is per user unless --system is given.
Scope ScopeFrom(const Options& options) { return options.Has("system") ? Scope::System : Scope::User; }

int RunInstall(const Options& options) {
    Registration registration;
    // Each repeatable option arrives as a list that may be empty; what an empty list means is left
    // to InstallManifests.
    registration.chromiumIds = options.Values("extension-id");
    registration.firefoxIds = options.Values("firefox-id");
    registration.browserNames = options.Values("browser");
    registration.scope = ScopeFrom(options);
    // A missing --user-data-dir or --root becomes an empty string.
    registration.userDataDir = options.Value("user-data-dir").value_or("");
    registration.root = options.Value("root").value_or("");
    registration.forInstaller = options.Has("installer");
    for (const Installed& installed : InstallManifests(registration)) {
        Print("Wrote %s\n", installed.manifestPath.c_str());
        // An empty registration string means only a manifest was written, so only the "Wrote" line
        // is printed.
        if (!installed.registration.empty()) Print("Registered %s\n", installed.registration.c_str());
    }
    return 0;
}

int RunUninstall(const Options& options) {
    const std::vector<std::string> removed =
        RemoveManifests(ScopeFrom(options), options.Values("browser"), options.Value("user-data-dir").value_or(""));
    for (const std::string& path : removed) Print("Removed %s\n", path.c_str());
    // Removing nothing is not an error: the command says so and still exits with 0.
    if (removed.empty()) Print("%s\n", Terms::NothingToRemove(kHostName).c_str());
    return 0;
}

OptionDefinition BrowserOption() {
    // The trailing true, set on every option whose help says "repeatable", lets --browser be given
    // more than once.
    return {"browser", "NAME", "only this browser: " + BrowserNames(" or ") + " (repeatable)", true};
}

// The help for --system is the platform's own description of where system-wide registrations go.
OptionDefinition SystemOption() { return {"system", "", Platform::RegistrationPlaces(Scope::System)}; }

}  // namespace

Command InstallCommand() {
    // UserDataDirOptions may return no options; that same emptiness chooses the usage line and
    // whether the help mentions --user-data-dir, so all three stay in step.
    const std::vector<OptionDefinition> profile = UserDataDirOptions();
    std::vector<OptionDefinition> options = {
        {"extension-id", "ID", "a Chromium extension ID allowed to start the host (repeatable)", true},
        {"firefox-id", "ID", "a Firefox add-on ID allowed to start the host (repeatable)", true},
        BrowserOption(),
        SystemOption()};
    options.insert(options.end(), profile.begin(), profile.end());
    // --root is offered only where Terms::kInstallsBelowRoot is set, and --installer only where
    // Terms::kHasInstaller is set.
    if (Terms::kInstallsBelowRoot) {
        options.push_back({"root", "DIR", "with --system: write below DIR as if it were / (for building packages)"});
    }
    if (Terms::kHasInstaller) {
        options.push_back({"installer", "",
                           "run by drivesign's installer: rewrite its manifests beside drivesign with the "
                           "IDs given (lists)"});
    }
    // The help text is joined from parts that depend on the profile options, the extension IDs and
    // kHasInstaller, so it describes only the options this build offers.
    return {
        "install",
        "register the host with browsers",
        "drivesign install [--extension-id ID...] [--firefox-id ID...] [--browser NAME...] [--system" +
            std::string(profile.empty() ? "]" : " | --user-data-dir DIR]"),
        "Registers the native messaging manifest of org.drivesign.host with the browsers, pointing at\n"
        "the drivesign-host installed beside this drivesign. Without an ID option it allows\n"
        "the drivesign extension (" +
            std::string(kOurChromiumExtensionId) + " in the Chromium family,\n" + std::string(kOurFirefoxExtensionId) +
            " in Firefox). Given IDs, the Chromium family (Chrome, Chromium, Edge, Brave)\n"
            "gets a manifest when --extension-id is given, Firefox when --firefox-id is. Per user unless\n"
            "--system: " +
            Platform::RegistrationPlaces(Scope::User) + ".\n" +
            (profile.empty()
                 ? ""
                 : "With --user-data-dir DIR, the Chromium family's manifest goes into DIR/NativeMessagingHosts.\n") +
            "With --system the host must sit where only administrators can change it, since every user's\n"
            "browser runs it.\n" +
            (Terms::kHasInstaller
                 ? "Where drivesign's installer registered the host, give it the IDs instead (its properties\n"
                   "EXTENSION_IDS and FIREFOX_IDS), since it puts its own manifests back on every upgrade.\n"
                 : ""),
        options,
        RunInstall};
}

// Uninstall shares the browser, system and user-data-dir options with install, but has no ID
// options because RemoveManifests takes none.
Command UninstallCommand() {
    const std::vector<OptionDefinition> profile = UserDataDirOptions();
    std::vector<OptionDefinition> options = {BrowserOption(), SystemOption()};
    options.insert(options.end(), profile.begin(), profile.end());
    return {"uninstall",
            "remove the host's browser registration",
            "drivesign uninstall [--browser NAME...] [--system" +
                std::string(profile.empty() ? "]" : " | --user-data-dir DIR]"),
            "Removes the manifests that drivesign install wrote (per user unless --system).\n",
            options,
            RunUninstall};
}

}  // namespace Tool
