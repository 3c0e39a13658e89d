#include "platform/browser_registration.h"

#include <cstdlib>

#include "platform/system_error.h"

namespace Platform {
namespace {

struct BrowserFolders {
    const char* name;
    const char* userFolder;    // below HOME
    const char* systemFolder;  // empty when the browser reads no system-wide folder
};

constexpr BrowserFolders kBrowserFolders[] = {
    {"chrome", ".config/google-chrome/NativeMessagingHosts", "/etc/opt/chrome/native-messaging-hosts"},
    {"chromium", ".config/chromium/NativeMessagingHosts", "/etc/chromium/native-messaging-hosts"},
    {"edge", ".config/microsoft-edge/NativeMessagingHosts", "/etc/opt/edge/native-messaging-hosts"},
    {"brave", ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts", ""},
    {"firefox", ".mozilla/native-messaging-hosts", "/usr/lib/mozilla/native-messaging-hosts"},
};

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') throw SystemError("HOME is not set to an absolute folder");
    return home;
}

}  // namespace

std::map<std::string, std::string> NativeMessagingFolders(RegistrationScope scope) {
    // HOME matters only for the per-user folders.
    const std::string home = scope == RegistrationScope::User ? HomeFolder() : std::string();
    std::map<std::string, std::string> folders;
    for (const BrowserFolders& browser : kBrowserFolders) {
        if (scope == RegistrationScope::User) {
            folders[browser.name] = home + "/" + browser.userFolder;
        } else if (browser.systemFolder[0] != '\0') {
            folders[browser.name] = browser.systemFolder;
        }
    }
    return folders;
}

}  // namespace Platform
