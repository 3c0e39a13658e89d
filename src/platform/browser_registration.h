#pragma once
// Where browsers look for the manifests of native messaging hosts.

#include <map>
#include <string>

namespace Platform {

// Per user, or for every user of the machine.
enum class RegistrationScope { User, System };

// The folder each browser reads native messaging host manifests from in
// scope, by the browser's name ("chrome", "chromium", "edge", "brave",
// "firefox"); a browser that reads no folder in that scope is left out.
// Throws SystemError when the scope's folders cannot be found (per user:
// HOME is unset or not absolute).
std::map<std::string, std::string> NativeMessagingFolders(RegistrationScope scope);

}  // namespace Platform
