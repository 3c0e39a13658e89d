#include "platform/module_directory.h"

#include "platform/windows/win32.h"

namespace Platform {

std::string DirectoryOfProgram(const std::string& programPath) { return CutAtLastSeparator(programPath, '\\'); }

void EnterModuleDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that fills the buffer was cut short: its folder is unknown.
    if (length == 0 || length >= MAX_PATH) return;
    // A failure leaves the current directory as it was; start-up goes on.
    ::SetCurrentDirectoryA(DirectoryOfProgram(std::string(path, length)).c_str());
}

}  // namespace Platform
