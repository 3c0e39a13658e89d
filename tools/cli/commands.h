#pragma once
// The subcommands of drivesign: their names, help texts, options and the
// code that runs them. Each run function returns the exit status and throws
// Failure or UsageError with a one-line reason.

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/password_input.h"
#include "provisioning/provision.h"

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
Command WipeCommand();
Command ChangePasswordCommand();
Command CopyCommand();
Command VerifyCommand();
Command NewKeyCommand();
Command SetCertificateCommand();

// The option that names a Chromium-family profile folder (--user-data-dir
// DIR), where browsers read manifests there; none where they do not (Windows).
std::vector<OptionDefinition> UserDataDirOptions();

// The options that choose where a password comes from.
std::vector<OptionDefinition> PasswordOptions();

// The options of a command that sets a new key drive password:
// --weak-password and --generate-password.
std::vector<OptionDefinition> NewPasswordOptions();

// --any-folder: the command works in a folder the host does not look in
// (a drive image, a test). verb begins its help text ("write", "work").
OptionDefinition AnyFolderOption(const char* verb);

// What a new password must be, for a command's help text.
std::string NewPasswordRules();

// True when --generate-password asks for a passphrase instead of the
// command: prints one of six random words and the list it comes from.
bool PrintedGeneratedPassword(const Options& options);

// Reads a new key drive password from source (twice on the terminal, after
// offering a passphrase of random words there) and refuses one the drive
// cannot use, or a weak one unless --weak-password is given, which is said
// on every use. Throws Failure with the reason.
Base::SecureBytes ReadNewPassword(const Options& options, const PasswordSource& source, const std::string& prompt);

// Tells what a container just written replaced (overwritten, none kept)
// and whether it is bound to its drive.
void PrintReplacedAndBinding(const ContainerPlan& plan, const CreatedContainer& created);

// The password source the options name: --password-file FILE,
// --password-stdin, or the terminal. Throws UsageError when both are given.
PasswordSource PasswordSourceFrom(const Options& options);

}  // namespace Tool
