/*
 * Finds the running program's own path through /proc/self/exe and makes the program's folder the
 * current directory.
 */
#include "platform/module_directory.h"

#include <unistd.h>

#include <climits>

namespace Platform {

std::string DirectoryOfProgram(const std::string& programPath) { return CutAtLastSeparator(programPath, '/'); }

std::optional<std::string> ProgramPath() {
    char path[PATH_MAX];
    // readlink writes no terminating null and returns -1 on failure, so only the returned length
    // bounds the text.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(length));
}

std::string ProgramBeside(const std::string& programPath, const std::string& name) {
    return DirectoryOfProgram(programPath) + "/" + name;
}

void EnterModuleDirectory() {
    const std::optional<std::string> path = ProgramPath();
    if (!path) return;
    const std::string directory = DirectoryOfProgram(*path);
    if (::chdir(directory.c_str()) != 0) {
        // The current directory stays as it was; start-up goes on regardless.
    }
}

}  // namespace Platform
