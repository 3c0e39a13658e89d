#include "platform/module_directory.h"

#include <unistd.h>

#include <climits>

namespace Platform {

std::string DirectoryOfProgram(const std::string& programPath) { return CutAtLastSeparator(programPath, '/'); }

void EnterModuleDirectory() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return;
    const std::string directory = DirectoryOfProgram(std::string(path, static_cast<std::size_t>(length)));
    if (::chdir(directory.c_str()) != 0) {
        // The current directory stays as it was; start-up goes on regardless.
    }
}

}  // namespace Platform
