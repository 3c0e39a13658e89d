// Whether only administrators can change a program on Windows: the owner and
// the access list of the file and of every folder above it. The user who runs
// install --system as an administrator counts as one of them.

#include "platform/program_guard.h"

#include <memory>

#include "platform/windows/owned_handle.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

#include <aclapi.h>
#include <sddl.h>

namespace Platform {
namespace {

// The accounts that may change a program that every user runs.
constexpr const wchar_t* kAdministrativeSids[] = {
    L"S-1-5-32-544",                                                    // Administrators
    L"S-1-5-18",                                                        // SYSTEM
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

// The rights that change a file or folder: writing or adding to it (a file
// added beside the host is a library it may load), deleting it or what it
// holds, and changing its permissions or owner.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreeing {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The SID in its text form ("S-1-5-32-544"); empty when it has none.
std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"";
    const std::unique_ptr<wchar_t, LocalFreeing> owned(text);
    return text;
}

// The user this process runs as, when it runs as an administrator (its token
// holds the Administrators group, enabled): an administrator too. Empty
// otherwise.
std::wstring AdministratorRunningThis() {
    BYTE administratorsSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administratorsSid;
    BOOL member = FALSE;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administratorsSid, &size) ||
        !::CheckTokenMembership(nullptr, administratorsSid, &member) || !member) {
        return L"";
    }
    OwnedHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return L"";
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    const bool known = ::GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &length) != 0;
    return known ? SidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid) : L"";
}

// True when sid is one of the administrators: an administrative account, or
// the administrator running this.
bool IsAdministrative(PSID sid, const std::wstring& runningAdministrator) {
    const std::wstring text = SidText(sid);
    if (!text.empty() && text == runningAdministrator) return true;
    for (const wchar_t* administrative : kAdministrativeSids) {
        if (text == administrative) return true;
    }
    return false;
}

// The account's name as Windows shows it ("BUILTIN\Users"), else its SID.
std::string AccountName(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        return ToUtf8(domainLength > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
    }
    const std::wstring text = SidText(sid);
    return text.empty() ? "an unknown account" : ToUtf8(text);
}

// Why others than the administrators could change the entry at path itself.
std::string WhyEntryIsOpen(const std::string& path, const std::wstring& runningAdministrator) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetNamedSecurityInfoW(ToUtf16(path).c_str(), SE_FILE_OBJECT,
                                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                 nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return "cannot examine " + path + ": " + ErrorText(status);
    const std::unique_ptr<void, LocalFreeing> owned(descriptor);
    if (owner == nullptr || !IsAdministrative(owner, runningAdministrator)) {
        return path + " belongs to " + (owner == nullptr ? "no one" : AccountName(owner)) +
               ", not to the administrators";
    }
    if (dacl == nullptr) return path + " has no access list, so every user may change it";
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(dacl, index, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry that is only handed down to what the folder holds does not apply to the folder.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = &allowed->SidStart;
        if ((allowed->Mask & kChangingRights) != 0 && !IsAdministrative(sid, runningAdministrator)) {
            return path + " may be changed by " + AccountName(sid);
        }
    }
    return "";
}

}  // namespace

std::string WhyOthersCanChange(const std::string& path) {
    const std::wstring runningAdministrator = AdministratorRunningThis();
    std::string entry = path;
    while (true) {
        const std::string why = WhyEntryIsOpen(entry, runningAdministrator);
        if (!why.empty()) return why;
        const std::size_t separator = entry.find_last_of("\\/");
        if (separator == std::string::npos || separator + 1 == entry.size()) return "";
        // The parent of "C:\drivesign" is the root "C:\", which keeps its separator.
        entry = entry.substr(0, separator + (entry.find_first_of("\\/") == separator ? 1 : 0));
    }
}

}  // namespace Platform
