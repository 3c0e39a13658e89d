#pragma once
// The running program's own file, and making its folder the current
// directory at start-up.

#include <optional>
#include <string>

namespace Platform {

// The path cut at its last separator searched from the end down to index 1
// (index 0 is never tested); the separator itself is dropped. A path with no
// such separator gives the empty text.
inline std::string CutAtLastSeparator(const std::string& path, char separator) {
    for (std::size_t index = path.size(); index >= 1; --index) {
        if (index < path.size() && path[index] == separator) return path.substr(0, index);
    }
    return "";
}

// The program path cut at the platform's directory separator: on Linux
// "/opt/x/host" gives "/opt/x" and "/host" gives ""; on Windows
// "C:\dir\app.exe" gives "C:\dir" and "C:\app.exe" gives "C:".
std::string DirectoryOfProgram(const std::string& programPath);

// The full path of the running program's file; nothing when it cannot be found.
std::optional<std::string> ProgramPath();

// The path of the program called name in the folder of programPath, with
// the platform's suffix for programs: on Linux "/opt/x/tool" and "host" give
// "/opt/x/host"; on Windows "C:\dir\tool.exe" and "host" give
// "C:\dir\host.exe".
std::string ProgramBeside(const std::string& programPath, const std::string& name);

// Changes the current directory to the folder of the running program
// (DirectoryOfProgram of ProgramPath). Every failure is ignored and leaves
// the directory as it was.
void EnterModuleDirectory();

}  // namespace Platform
