#include "platform/command_line.h"

#include <algorithm>
#include <memory>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

#include <shellapi.h>

namespace Platform {
namespace {

struct LocalFreeing {
    void operator()(wchar_t** block) const { ::LocalFree(block); }
};

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<wchar_t*[], LocalFreeing> words(::CommandLineToArgvW(::GetCommandLineW(), &count));
    // Only a lack of memory makes the split fail; the runtime's split is then
    // all there is.
    if (!words) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index) arguments.push_back(ToUtf8(words[index]));
    return arguments;
}

}  // namespace Platform
