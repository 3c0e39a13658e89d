#include "platform/module_directory.h"

#include <string_view>
#include <vector>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// The longest path Windows has (in UTF-16 units, with the zero).
constexpr DWORD kMaxPathUnits = 32768;

}  // namespace

std::string DirectoryOfProgram(const std::string& programPath) { return CutAtLastSeparator(programPath, '\\'); }

std::optional<std::string> ProgramPath() {
    std::vector<wchar_t> path(kMaxPathUnits);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kMaxPathUnits);
    // A path that fills the buffer was cut short.
    if (length == 0 || length >= kMaxPathUnits) return std::nullopt;
    return ToUtf8(std::wstring_view(path.data(), length));
}

std::string ProgramBeside(const std::string& programPath, const std::string& name) {
    return DirectoryOfProgram(programPath) + "\\" + name + ".exe";
}

void EnterModuleDirectory() {
    const std::optional<std::string> path = ProgramPath();
    if (!path) return;
    // A failure leaves the current directory as it was; start-up goes on.
    ::SetCurrentDirectoryW(ToUtf16(DirectoryOfProgram(*path)).c_str());
}

}  // namespace Platform
