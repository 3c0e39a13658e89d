#include "platform/browser_registration.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/browsers.h"
#include "base/scoped_handle.h"
#include "platform/system_error.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// A manifest path is a Windows path (at most 32767 UTF-16 units); a longer
// value names no manifest.
constexpr DWORD kMaxValueBytes = 64 * 1024;

HKEY Root(RegistrationScope scope) { return scope == RegistrationScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

std::string RootName(RegistrationScope scope) {
    return scope == RegistrationScope::User ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// The key of hostName for browser below the scope's root.
std::string HostKey(const Browser& browser, const std::string& hostName) {
    return std::string(browser.windowsKey) + "\\" + hostName;
}

// An open registry key, closed when it goes out of scope.
struct KeyTraits {
    using Value = HKEY;
    static HKEY None() noexcept { return nullptr; }
    static bool IsNone(HKEY key) noexcept { return key == nullptr; }
    static bool Close(HKEY key) noexcept { return ::RegCloseKey(key) == ERROR_SUCCESS; }
};
using OwnedKey = Base::ScopedHandle<KeyTraits>;

// The value name of the key (empty: its default value) as text; nothing
// when there is no such key or value or it holds no text.
std::optional<std::string> TextValue(HKEY root, const std::string& key, const std::string& name = "") {
    OwnedKey opened;
    if (::RegOpenKeyExW(root, ToUtf16(key).c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring valueName = ToUtf16(name);
    const wchar_t* named = name.empty() ? nullptr : valueName.c_str();
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(opened.Get(), named, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxValueBytes) {
        return std::nullopt;
    }
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(opened.Get(), named, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The stored text usually ends with its zero; nothing after it counts.
    const auto stored = value.begin() + std::min<std::size_t>(size / sizeof(wchar_t), value.size());
    const auto end = std::find(value.begin(), stored, L'\0');
    return ToUtf8(std::wstring_view(value.data(), static_cast<std::size_t>(end - value.begin())));
}

// True when the key exists and holds neither keys nor values.
bool IsEmptyKey(HKEY root, const std::string& key) {
    OwnedKey opened;
    if (::RegOpenKeyExW(root, ToUtf16(key).c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD keys = 0;
    DWORD values = 0;
    return ::RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           keys == 0 && values == 0;
}

// Deletes key below root; returns its full name, or empty when there was no
// such key. Throws SystemError when it cannot be deleted.
std::string DeleteKey(RegistrationScope scope, const std::string& key) {
    const LONG status = ::RegDeleteKeyW(Root(scope), ToUtf16(key).c_str());
    if (status == ERROR_FILE_NOT_FOUND) return "";
    const std::string name = RootName(scope) + "\\" + key;
    if (status != ERROR_SUCCESS) {
        throw SystemError("cannot remove the registry key " + name + ": " + ErrorText(static_cast<DWORD>(status)));
    }
    return name;
}

}  // namespace

// The manifests sit beside the host, one per browser: each lists the
// extensions that browser may start the host for, and removing one browser's
// registration leaves the others' files alone.
std::map<std::string, std::string> ManifestPaths(RegistrationScope /*scope*/, const std::string& hostName,
                                                 const std::string& hostFolder) {
    std::map<std::string, std::string> paths;
    for (const Browser& browser : kBrowsers) {
        paths[browser.name] = hostFolder + "\\" + hostName + "." + browser.name + ".json";
    }
    return paths;
}

std::string RegisterManifest(RegistrationScope scope, const std::string& browser, const std::string& hostName,
                             const std::string& manifestPath) {
    const Browser* entry = FindBrowser(browser);
    if (entry == nullptr) throw SystemError("no registry key is known for the browser " + browser);
    const std::string key = HostKey(*entry, hostName);
    const std::string name = RootName(scope) + "\\" + key;
    OwnedKey created;
    LONG status = ::RegCreateKeyExW(Root(scope), ToUtf16(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, created.Receive(), nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring value = ToUtf16(manifestPath);
        status = ::RegSetValueExW(created.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) {
        throw SystemError("cannot write the registry key " + name + ": " + ErrorText(static_cast<DWORD>(status)));
    }
    return name;
}

std::vector<std::string> UnregisterManifest(RegistrationScope scope, const std::string& browser,
                                            const std::string& hostName) {
    const Browser* entry = FindBrowser(browser);
    if (entry == nullptr) return {};
    std::string key = HostKey(*entry, hostName);
    const std::string removedKey = DeleteKey(scope, key);
    if (removedKey.empty()) return {};
    std::vector<std::string> removed = {removedKey};
    // The keys above it, while they are empty, up to the vendor's key below
    // Software: the browser's own keys hold its settings and are never empty
    // where it is installed.
    for (std::size_t separator = key.rfind('\\'); separator != std::string::npos; separator = key.rfind('\\')) {
        key.resize(separator);
        if (key.find('\\') == std::string::npos || !IsEmptyKey(Root(scope), key)) break;
        removed.push_back(DeleteKey(scope, key));
    }
    return removed;
}

std::map<std::string, std::string> RegisteredManifests(RegistrationScope scope, const std::string& hostName) {
    std::map<std::string, std::string> found;
    for (const Browser& browser : kBrowsers) {
        if (std::optional<std::string> path = TextValue(Root(scope), HostKey(browser, hostName))) {
            found[browser.name] = *path;
        }
    }
    return found;
}

std::optional<std::string> InstallerFolder(RegistrationScope scope) {
    std::optional<std::string> folder = TextValue(Root(scope), kInstallerRegistryKey, kInstallFolderValue);
    // The installer writes the folder with its trailing separator.
    while (folder && folder->size() > 3 && (folder->back() == '\\' || folder->back() == '/')) folder->pop_back();
    if (folder && folder->empty()) return std::nullopt;
    return folder;
}

bool ProfileFoldersHoldManifests() { return false; }

std::string RegistrationPlaces(RegistrationScope scope) {
    return scope == RegistrationScope::User
               ? "manifests beside drivesign-host.exe, named by registry keys under HKEY_CURRENT_USER"
               : "registry keys under HKEY_LOCAL_MACHINE, for every user (needs an administrator)";
}

std::optional<std::string> ManifestHostPath(const std::string& manifestPath, const std::string& pathMember) {
    const bool absolute =
        (pathMember.size() >= 3 && pathMember[1] == ':' && (pathMember[2] == '\\' || pathMember[2] == '/')) ||
        pathMember.rfind("\\\\", 0) == 0;
    if (absolute) return pathMember;
    const std::size_t separator = manifestPath.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? "." : manifestPath.substr(0, separator);
    return folder + "\\" + pathMember;
}

}  // namespace Platform
