#include "platform/module_directory.h"

#include "platform/windows/win32.h"

namespace Platform {

std::string DirectoryOfProgram(const std::string& programPath) { return CutAtLastSeparator(programPath, '\\'); }

std::optional<std::string> ProgramPath() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that fills the buffer was cut short.
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(path, length);
}

std::string ProgramBeside(const std::string& programPath, const std::string& name) {
    return DirectoryOfProgram(programPath) + "\\" + name + ".exe";
}

void EnterModuleDirectory() {
    const std::optional<std::string> path = ProgramPath();
    if (!path) return;
    // A failure leaves the current directory as it was; start-up goes on.
    ::SetCurrentDirectoryA(DirectoryOfProgram(*path).c_str());
}

}  // namespace Platform
