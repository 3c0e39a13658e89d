/*
 * Defines the install and uninstall commands, which write and remove the native messaging
 * manifests of the host. Each Command bundles its texts and options with a run function.
 * RunInstall copies the parsed options into a Registration, hands it to InstallManifests and
 * prints each path written. RunUninstall passes the scope and browser filter to RemoveManifests
 * and prints what was removed. Both return 0 once the called function returns.
 */
#include <cstdio>

#include "commands.h"
#include "registration.h"

namespace Tool {
namespace {

// Only --system chooses the system-wide scope; without it both commands act per user.
Scope ScopeFrom(const Options& options) { return options.Has("system") ? Scope::System : Scope::User; }

int RunInstall(const Options& options) {
    Registration registration;
    // Values keeps every occurrence of a repeatable option, so each --extension-id given is passed
    // on, and an absent option gives an empty list.
    registration.chromiumIds = options.Values("extension-id");
    registration.firefoxIds = options.Values("firefox-id");
    registration.browserNames = options.Values("browser");
    registration.scope = ScopeFrom(options);
    // Without --root the empty string is stored.
    registration.root = options.Value("root").value_or("");
    for (const std::string& path : InstallManifests(registration)) std::printf("Wrote %s\n", path.c_str());
    std::printf("Restart the browser so that it reads the manifest.\n");
    return 0;
}

int RunUninstall(const Options& options) {
    const std::vector<std::string> removed = RemoveManifests(ScopeFrom(options), options.Values("browser"));
    for (const std::string& path : removed) std::printf("Removed %s\n", path.c_str());
    // An empty list means nothing was found to remove, which still counts as success with status
    // 0.
    if (removed.empty()) std::printf("No manifest of %s was installed there; nothing to remove.\n", kHostName);
    return 0;
}

OptionDefinition BrowserOption() {
    // The last field is true for the options whose help text says they are repeatable.
    return {"browser", "NAME", "only this browser: chrome, chromium, edge, brave or firefox (repeatable)", true};
}

// No value name is given, so --system is a flag.
OptionDefinition SystemOption() { return {"system", "", "the system-wide folders under /etc and /usr/lib (needs root)"}; }

}  // namespace

Command InstallCommand() {
    return {"install",
            "register the host with browsers",
            "drivesign install --extension-id ID [--extension-id ID...] [--firefox-id ID] [--browser NAME...] [--system]",
            "Writes the native messaging manifest of org.drivesign.host into the folders the browsers read,\n"
            "pointing at the drivesign-host installed beside this drivesign. The Chromium family (Chrome,\n"
            "Chromium, Edge, Brave) gets it when --extension-id is given, Firefox when --firefox-id is. Per\n"
            "user (under HOME) unless --system.\n",
            {{"extension-id", "ID", "a Chromium extension ID allowed to start the host (repeatable)", true},
             {"firefox-id", "ID", "a Firefox add-on ID allowed to start the host (repeatable)", true},
             BrowserOption(),
             SystemOption(),
             {"root", "DIR", "with --system: write below DIR as if it were / (for building packages)"}},
            RunInstall};
}

Command UninstallCommand() {
    return {"uninstall",
            "remove the host's browser registration",
            "drivesign uninstall [--browser NAME...] [--system]",
            "Removes the manifests that drivesign install wrote (per user unless --system).\n",
            {BrowserOption(), SystemOption()},
            RunUninstall};
}

}  // namespace Tool
