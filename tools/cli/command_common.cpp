#include "cli/commands.h"

#include "cli/tool_error.h"

namespace Tool {

std::vector<OptionDefinition> PasswordOptions() {
    return {
        {"password-file", "FILE", "read the password from FILE (one trailing newline is dropped)"},
        {"password-stdin", "", "read the password from standard input (one trailing newline is dropped)"},
    };
}

OptionDefinition UserDataDirOption() {
    return {"user-data-dir", "DIR", "for the Chromium family, the profile folder of a browser started with --user-data-dir=DIR"};
}

PasswordSource PasswordSourceFrom(const Options& options) {
    if (options.Has("password-file") && options.Has("password-stdin")) {
        throw UsageError("--password-file and --password-stdin exclude each other");
    }
    if (options.Has("password-file")) return {PasswordSource::Origin::File, *options.Value("password-file")};
    if (options.Has("password-stdin")) return {PasswordSource::Origin::StandardInput, ""};
    return {PasswordSource::Origin::Terminal, ""};
}

}  // namespace Tool
