// Gives files and folders an owner and an access list, for the Wine suites:
// Wine otherwise makes the user who runs it the owner of everything, with the
// right to change it.
//
//   set_security SDDL PATH...
//
// SDDL is a security descriptor in Windows' text form, e.g.
// "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)". Exits with 0 when every
// path took it, 1 otherwise (the failure on standard error).

#include <cstdio>

#include "platform/windows/win32.h"

#include <sddl.h>
#include <shellapi.h>

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        std::fprintf(stderr, "usage: set_security SDDL PATH...\n");
        return 1;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(arguments[1], SDDL_REVISION_1, &descriptor, nullptr)) {
        std::fprintf(stderr, "set_security: not a security descriptor: error %lu\n", ::GetLastError());
        return 1;
    }
    int status = 0;
    for (int index = 2; index < count; ++index) {
        if (!::SetFileSecurityW(arguments[index], OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                descriptor)) {
            std::fprintf(stderr, "set_security: %ls: error %lu\n", arguments[index], ::GetLastError());
            status = 1;
        }
    }
    ::LocalFree(descriptor);
    ::LocalFree(arguments);
    return status;
}
