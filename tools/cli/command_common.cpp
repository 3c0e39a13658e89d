/*
 * Holds the helpers the password-taking commands share. They provide the option lists for current
 * and new passwords, the help text on password rules, and the --generate-password shortcut.
 * ReadNewPassword reads and vets a new password, and PasswordSourceFrom turns the options into a
 * PasswordSource. Each command calls PrintedGeneratedPassword first, then PasswordSourceFrom, then
 * ReadPassword or ReadNewPassword.
 */
#include "cli/commands.h"

#include <cmath>

#include "common/output.h"
#include "common/tool_error.h"
#include "provisioning/drive_folder.h"
#include "provisioning/passphrase.h"
#include "provisioning/password_policy.h"
#include "platform/browser_registration.h"

namespace Tool {

std::vector<OptionDefinition> PasswordOptions() {
    return {
        {"password-file", "FILE", "read the password from FILE (one trailing newline is dropped)"},
        {"password-stdin", "", "read the password from standard input (one trailing newline is dropped)"},
        {"password-with-spaces", "", "take a password that begins or ends with white space as it is"},
    };
}

std::vector<OptionDefinition> NewPasswordOptions() {
    return {
        {"weak-password", "", "take a password that zxcvbn estimates weak: for a test drive only"},
        {"generate-password", "", "only print a passphrase of six random words, e.g. for --password-file"},
    };
}

OptionDefinition AnyFolderOption(const char* verb) {
    return {"any-folder", "",
            std::string(verb) + " where the host does not look: a folder that is no removable drive's root"};
}

namespace {

std::string PassphraseText(const Base::SecureBytes& passphrase) {
    // This copies the passphrase bytes into a std::string so it can be printed with %s. The
    // callers hand that copy to a wipe guard.
    return std::string(passphrase.begin(), passphrase.end());
}

}  // namespace

std::string NewPasswordRules() {
    // The exponent is log10 of kFewestGuesses, truncated to an int. A limit of 1e12 would read
    // "10^12", and one that is not a power of ten is rounded down.
    return "A password that zxcvbn estimates to fall to fewer than 10^" +
           std::to_string(static_cast<int>(std::log10(kFewestGuesses))) + " guesses (" +
           TimeForGuesses(kFewestGuesses) +
           " for one\ngraphics card) is refused, unless --weak-password is given, "
           "and so is one longer than the " +
           std::to_string(kPasswordRoomBytes) + " bytes\nthe browser extension carries.";
}

bool PrintedGeneratedPassword(const Options& options) {
    // A command that sees --generate-password returns 0 right after this prints, before reading
    // any other option or password.
    if (!options.Has("generate-password")) return false;
    std::string passphrase = PassphraseText(NewPassphrase());
    const Base::WipeStringOnExit wipe(passphrase);
    Print("%s\n", passphrase.c_str());
    return true;
}

Base::SecureBytes ReadNewPassword(const Options& options, const PasswordSource& source, const std::string& prompt) {
    const bool weakAccepted = options.Has("weak-password");
    // The note goes to standard error so it does not mix into output that may be redirected. It is
    // printed before the password is read.
    if (weakAccepted) {
        PrintError(
            "drivesign: note: --weak-password: the password's strength is not checked; a weak password "
            "protects nothing on a lost stick, so keep such a drive for tests\n");
    }
    // A passphrase is offered only when the password is typed at the terminal. From a file or
    // standard input no one would see it.
    if (source.origin == PasswordSource::Origin::Terminal) {
        std::string passphrase = PassphraseText(NewPassphrase());
        const Base::WipeStringOnExit wipe(passphrase);
        Print(
            "A passphrase of six random words from the EFF long word list, if you want it:\n\n    %s\n\n"
            "Write it down and keep it apart from the stick, or type a password of your own.\n",
            passphrase.c_str());
    }
    // This passes true, while every read of an existing password in these commands passes false.
    Base::SecureBytes password = ReadPassword(source, prompt, true);
    // NewPasswordRefusal returns an empty string when the password is accepted. A refusal stops
    // the command before anything is written.
    const std::string refusal = NewPasswordRefusal(password, weakAccepted);
    if (!refusal.empty()) throw Failure(refusal);
    return password;
}

void PrintReplacedAndBinding(const ContainerPlan& plan, const CreatedContainer& created) {
    // The replaced container is mentioned only when WriteContainer reports that it replaced one.
    if (created.replaced) {
        Print(
            "The container it replaced was overwritten with random bytes and removed. Flash memory may keep old\n"
            "blocks of it all the same: if its password leaked, move the key to a new stick.\n");
    }
    if (plan.bindToDrive) {
        Print("Bound to the drive with serial %s: it opens only there, with the password.\n",
              PrintableSerial(plan.driveSerial).c_str());
    } else {
        Print("Not bound to a drive: it opens with the password alone, on any drive.\n");
    }
}

std::vector<OptionDefinition> UserDataDirOptions() {
    // An empty list leaves the --user-data-dir option out of a command altogether. "doctor" also
    // drops it from its usage text when the list is empty.
    if (!Platform::ProfileFoldersHoldManifests()) return {};
    return {{"user-data-dir", "DIR",
             "for the Chromium family, the profile folder of a browser started with --user-data-dir=DIR"}};
}

PasswordSource PasswordSourceFrom(const Options& options) {
    // The two flags are rejected together before either is read, so the order in which they are
    // given does not matter.
    if (options.Has("password-file") && options.Has("password-stdin")) {
        throw UsageError("--password-file and --password-stdin exclude each other");
    }
    PasswordSource source;
    // With neither flag set, source keeps its default origin, which the other commands treat as
    // asking at the terminal.
    if (options.Has("password-file")) {
        source.origin = PasswordSource::Origin::File;
        source.file = *options.Value("password-file");
    } else if (options.Has("password-stdin")) {
        source.origin = PasswordSource::Origin::StandardInput;
    }
    // Edge white space is refused unless --password-with-spaces is given.
    source.refuseEdgeSpaces = !options.Has("password-with-spaces");
    return source;
}

}  // namespace Tool
