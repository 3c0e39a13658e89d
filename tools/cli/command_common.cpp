#include "cli/commands.h"

#include "cli/tool_error.h"
#include "platform/browser_registration.h"

namespace Tool {

std::vector<OptionDefinition> PasswordOptions() {
    return {
        {"password-file", "FILE", "read the password from FILE (one trailing newline is dropped)"},
        {"password-stdin", "", "read the password from standard input (one trailing newline is dropped)"},
        {"password-with-spaces", "", "take a password that begins or ends with white space as it is"},
    };
}

std::vector<OptionDefinition> UserDataDirOptions() {
    if (!Platform::ProfileFoldersHoldManifests()) return {};
    return {{"user-data-dir", "DIR",
             "for the Chromium family, the profile folder of a browser started with --user-data-dir=DIR"}};
}

PasswordSource PasswordSourceFrom(const Options& options) {
    if (options.Has("password-file") && options.Has("password-stdin")) {
        throw UsageError("--password-file and --password-stdin exclude each other");
    }
    PasswordSource source;
    if (options.Has("password-file")) {
        source.origin = PasswordSource::Origin::File;
        source.file = *options.Value("password-file");
    } else if (options.Has("password-stdin")) {
        source.origin = PasswordSource::Origin::StandardInput;
    }
    source.refuseEdgeSpaces = !options.Has("password-with-spaces");
    return source;
}

}  // namespace Tool
