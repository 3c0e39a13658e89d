#pragma once
// The subcommands of drivesign: their names, help texts, options and the
// code that runs them. Each run function returns the exit status and throws
// Failure or UsageError with a one-line reason.

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/password_input.h"

namespace Tool {

struct Command {
    std::string name;
    std::string summary;      // one line for the overview
    std::string usage;        // "drivesign NAME ..." synopsis
    std::string description;  // what it does, shown by --help
    std::vector<OptionDefinition> options;
    int (*run)(const Options& options);
};

Command CreateCommand();
Command CheckCommand();
Command DrivesCommand();
Command RequestCommand();
Command InstallCommand();
Command UninstallCommand();
Command DoctorCommand();
Command VerifyCommand();

// The option that names a Chromium-family profile folder (--user-data-dir
// DIR), where browsers read manifests there; none where they do not (Windows).
std::vector<OptionDefinition> UserDataDirOptions();

// The options that choose where a password comes from.
std::vector<OptionDefinition> PasswordOptions();

// The password source the options name: --password-file FILE,
// --password-stdin, or the terminal. Throws UsageError when both are given.
PasswordSource PasswordSourceFrom(const Options& options);

}  // namespace Tool
