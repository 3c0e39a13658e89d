#include "platform/browser_registration.h"

#include <cstdlib>

#include "platform/system_error.h"

namespace Platform {
namespace {

struct BrowserFolders {
    const char* name;
    bool inConfigFolder;       // the user folder is below the configuration folder, else below HOME
    const char* userFolder;
    const char* systemFolder;  // empty when the browser reads no system-wide folder
};

constexpr BrowserFolders kBrowserFolders[] = {
    {"chrome", true, "google-chrome/NativeMessagingHosts", "/etc/opt/chrome/native-messaging-hosts"},
    {"chromium", true, "chromium/NativeMessagingHosts", "/etc/chromium/native-messaging-hosts"},
    {"edge", true, "microsoft-edge/NativeMessagingHosts", "/etc/opt/edge/native-messaging-hosts"},
    {"brave", true, "BraveSoftware/Brave-Browser/NativeMessagingHosts", ""},
    {"firefox", false, ".mozilla/native-messaging-hosts", "/usr/lib/mozilla/native-messaging-hosts"},
};

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') throw SystemError("HOME is not set to an absolute folder");
    return home;
}

// The Chromium family reads its per-user folders below XDG_CONFIG_HOME when
// that is set to an absolute folder, else below HOME/.config.
std::string ConfigFolder(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') return configHome;
    return home + "/.config";
}

}  // namespace

std::map<std::string, std::string> NativeMessagingFolders(RegistrationScope scope) {
    // HOME matters only for the per-user folders.
    const std::string home = scope == RegistrationScope::User ? HomeFolder() : std::string();
    std::map<std::string, std::string> folders;
    for (const BrowserFolders& browser : kBrowserFolders) {
        if (scope == RegistrationScope::User) {
            folders[browser.name] = (browser.inConfigFolder ? ConfigFolder(home) : home) + "/" + browser.userFolder;
        } else if (browser.systemFolder[0] != '\0') {
            folders[browser.name] = browser.systemFolder;
        }
    }
    return folders;
}

}  // namespace Platform
