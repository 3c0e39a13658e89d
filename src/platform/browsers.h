#pragma once
// The browsers the host registers with: how each is named and titled, which
// family's manifest it reads, and where it looks for native messaging hosts
// on Linux and on Windows. The one list of them.

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Platform {

// Which manifest form a browser reads: the Chromium family lists the
// extensions allowed to start the host as "allowed_origins", Firefox as
// "allowed_extensions".
enum class BrowserFamily { Chromium, Firefox };

struct Browser {
    const char* name;   // as given to --browser: "chrome", "firefox"...
    const char* title;  // "Google Chrome"
    BrowserFamily family;
    // Linux, per user: below the configuration folder for the Chromium
    // family, below HOME for Firefox.
    const char* linuxUserFolder;
    const char* linuxSystemFolder;  // empty when the browser reads no system-wide folder
    // Windows: the key below HKEY_CURRENT_USER (per user) or
    // HKEY_LOCAL_MACHINE (every user) that holds the hosts' keys.
    const char* windowsKey;

    bool IsFirefox() const { return family == BrowserFamily::Firefox; }
};

// Windows: the key below HKEY_LOCAL_MACHINE (per-machine package) or
// HKEY_CURRENT_USER (per-user package) where drivesign's installer keeps
// what it must remember: the folder it installed to (kInstallFolderValue)
// and the extension IDs it was given, which it reads back on upgrade and
// repair (the packages' RegistrySearch).
inline constexpr char kInstallerRegistryKey[] = "Software\\drivesign";
inline constexpr char kInstallFolderValue[] = "InstallFolder";

// Chromium family first.
inline constexpr Browser kBrowsers[] = {
    {"chrome", "Google Chrome", BrowserFamily::Chromium, "google-chrome/NativeMessagingHosts",
     "/etc/opt/chrome/native-messaging-hosts", "Software\\Google\\Chrome\\NativeMessagingHosts"},
    {"chromium", "Chromium", BrowserFamily::Chromium, "chromium/NativeMessagingHosts",
     "/etc/chromium/native-messaging-hosts", "Software\\Chromium\\NativeMessagingHosts"},
    {"edge", "Microsoft Edge", BrowserFamily::Chromium, "microsoft-edge/NativeMessagingHosts",
     "/etc/opt/edge/native-messaging-hosts", "Software\\Microsoft\\Edge\\NativeMessagingHosts"},
    {"brave", "Brave", BrowserFamily::Chromium, "BraveSoftware/Brave-Browser/NativeMessagingHosts", "",
     "Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts"},
    {"firefox", "Firefox", BrowserFamily::Firefox, ".mozilla/native-messaging-hosts",
     "/usr/lib/mozilla/native-messaging-hosts", "Software\\Mozilla\\NativeMessagingHosts"},
};

// The browser named name, in any case ("Chrome" and "FIREFOX" name them as
// well); nullptr when none is.
inline const Browser* FindBrowser(std::string_view name) {
    const auto sameLetters = [](char lower, char any) {
        return lower == std::tolower(static_cast<unsigned char>(any));
    };
    for (const Browser& browser : kBrowsers) {
        const std::string_view known = browser.name;
        if (std::equal(known.begin(), known.end(), name.begin(), name.end(), sameLetters)) return &browser;
    }
    return nullptr;
}

}  // namespace Platform
