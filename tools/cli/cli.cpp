/*
 * Runs the drivesign command line. RunCommandLine decides whether the console window closes with
 * the program, calls RunWords, and waits for a key before returning when it does. RunWords handles
 * an empty command line, the overview help and --version itself, looks the first word up among
 * AllCommands, and prints that command's help when any later argument asks for it. Otherwise it
 * parses the options, starts OpenSSL and runs the command, turning each kind of exception into a
 * message on standard error and exit status 1 or 2.
 */
#include "cli/cli.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/output.h"
#include "host/commands.h"
#include "platform/standard_streams.h"
#include "platform/system_error.h"
#include "crypto/openssl_init.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// Status 1 is a failure of the work itself; status 2 is a usage error.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::vector<Command> AllCommands() {
    // This order is the order of the commands in the overview help.
    return {CreateCommand(),    CheckCommand(),  DrivesCommand(),        RequestCommand(),        InstallCommand(),
            UninstallCommand(), DoctorCommand(), VerifyCommand(),        ChangePasswordCommand(), CopyCommand(),
            WipeCommand(),      NewKeyCommand(), SetCertificateCommand()};
}

std::string OverviewHelp() {
    std::string text =
        "Usage: drivesign COMMAND [options]\n"
        "\n"
        "Provisions and checks key drives for drivesign-host, registers the host with\n"
        "browsers and verifies signatures.\n"
        "\n"
        "Commands:\n";
    const std::vector<Command> commands = AllCommands();
    std::size_t width = 0;
    for (const Command& command : commands) width = std::max(width, command.name.size());
    for (const Command& command : commands) {
        // Names are padded to the longest name plus two spaces, so the summaries line up.
        text += "  " + command.name + std::string(width + 2 - command.name.size(), ' ') + command.summary + "\n";
    }
    text += "\n'drivesign COMMAND --help' tells more about each command.\n";
    return text;
}

std::string CommandHelp(const Command& command) {
    return "Usage: " + command.usage + "\n\n" + command.description + "\n" + OptionsHelp(command.options);
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
    // Any argument counts, so "wipe --drive --help" shows the help and does not take "--help" as
    // the drive.
    return std::find_if(arguments.begin(), arguments.end(), [](const std::string& argument) {
               return argument == "--help" || argument == "-h" || argument == "/?";
           }) != arguments.end();
}

int Fail(const std::string& where, const std::string& reason, int status) {
    PrintError("%s: %s\n", where.c_str(), reason.c_str());
    return status;
}

int RunWords(const std::vector<std::string>& words, bool windowOfItsOwn) {
    // Without a window of its own, the same overview goes to standard error with status 2.
    if (words.empty() && windowOfItsOwn) {
        // Started by a double-click: say where drivesign is used.
        Print(
            "drivesign is a command-line tool: it does its work in a Command Prompt. Open one (Start, type\n"
            "cmd, Enter) and type a command there, for instance\n"
            "  drivesign doctor\n"
            "to check that your browsers find the signing program and your key drive.\n\n%s",
            OverviewHelp().c_str());
        return kExitUsage;
    }
    if (words.empty()) {
        PrintError("%s", OverviewHelp().c_str());
        return kExitUsage;
    }
    const std::string& name = words.front();
    // "/?" is how Windows programs are asked for help.
    if (name == "--help" || name == "-h" || name == "/?" || name == "help") {
        Print("%s", OverviewHelp().c_str());
        return 0;
    }
    if (name == "--version") {
        Print("drivesign %s\n", Host::kHostVersion);
        return 0;
    }

    const std::vector<Command> commands = AllCommands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command& candidate) { return candidate.name == name; });
    if (command == commands.end()) {
        return Fail("drivesign", "unknown command '" + name + "' (see drivesign --help)", kExitUsage);
    }
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    // Help is handled before parsing, so it is shown even when the other arguments would not
    // parse.
    if (AsksForHelp(arguments)) {
        Print("%s", CommandHelp(*command).c_str());
        return 0;
    }

    const std::string where = "drivesign " + command->name;
    try {
        const Options options = ParseOptions(arguments, command->options);
        // OpenSSL is started only after the options parsed, so usage errors never depend on it.
        if (!Crypto::InitOpenSsl()) return Fail(where, "OpenSSL does not start", kExitFailure);
        // Key and PKCS#12 files from elsewhere are often under RC2 or DES.
        Crypto::LoadLegacyProvider();
        return command->run(options);
    } catch (const UsageError& error) {
        return Fail(where, std::string(error.what()) + " (see " + where + " --help)", kExitUsage);
    } catch (const Failure& failure) {
        return Fail(where, failure.what(), kExitFailure);
    } catch (const Platform::SystemError& failure) {
        return Fail(where, failure.what(), kExitFailure);
    } catch (const std::exception& error) {
        return Fail(where, std::string("unexpected error: ") + error.what(), kExitFailure);
    }
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& words) {
    // A window of its own (a double-click, the Start menu's "drivesign
    // doctor") closes as drivesign ends: it waits until its text is read.
    // The installer runs drivesign unattended (install --installer), in a
    // console of its own too: it must never wait.
    const bool unattended = std::find(words.begin(), words.end(), "--installer") != words.end();
    const bool windowOfItsOwn = !unattended && Platform::ConsoleClosesWithProgram();
    const int status = RunWords(words, windowOfItsOwn);
    // Waits whatever the status, and only then returns it.
    if (windowOfItsOwn) Platform::WaitForKeyPress("\nPress a key to close this window.");
    return status;
}

}  // namespace Tool
