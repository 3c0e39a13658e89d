/*
 * Implements "wipe", which destroys the key containers on a drive. RunWipe collects every
 * container file that exists, removes any staged leftovers from an interrupted write, and asks for
 * confirmation when there are containers to destroy. It then overwrites and removes each
 * container, and removes the key folder if that folder is now empty. WipeCommand pairs the --drive
 * and --yes options with RunWipe.
 */
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "cli/password_input.h"
#include "common/system_terms.h"
#include "common/tool_error.h"
#include "provisioning/container_replace.h"
#include "provisioning/drive_folder.h"
#include "keydrive/key_drive.h"
#include "platform/durable_file.h"

namespace Tool {
namespace {

// The answer that confirms a wipe on the terminal.
constexpr char kConfirmation[] = "wipe";

int RunWipe(const Options& options) {
    const Platform::MountedDrive drive = DriveAt(options.Required("drive"));
    const std::string keyFolder = Container::KeyFolderPath(drive);
    std::vector<std::string> containers;
    // Every name in kContainerNames is checked, and only the files that exist are collected.
    for (const Container::ContainerName name : Container::kContainerNames) {
        const std::string file = Container::ContainerFilePath(drive, name);
        if (Platform::PathExists(file)) containers.push_back(file);
    }
    // RemoveStagedLeftovers runs before the prompt and gives the count that is reported below;
    // that count and the container list together decide whether there is anything to wipe.
    const int leftovers = RemoveStagedLeftovers(drive);
    // The command fails only when there are neither containers nor leftovers.
    if (containers.empty() && leftovers == 0) throw Failure("there is no key container in " + keyFolder);

    // With leftovers only, there is no key to destroy, so no confirmation is asked for.
    if (!containers.empty() && !options.Has("yes")) {
        const Base::SecureBytes answer = AskTerminal("This destroys the key on " + options.Required("drive") +
                                                         " for good. Type " + kConfirmation + " to go on: ",
                                                     "--yes");
        // The answer must match exactly; "Wipe" or "wipe " is refused.
        if (std::string(answer.begin(), answer.end()) != kConfirmation) throw Failure("not confirmed; nothing changed");
    }
    for (const std::string& file : containers) {
        Platform::OverwriteAndRemove(file);
        Print("Overwrote with random bytes and removed %s\n", file.c_str());
    }
    if (leftovers > 0) Print("Overwrote and removed %d file(s) left by an interrupted write\n", leftovers);
    // The key folder is reported only when RemoveEmptyFolder says it removed it.
    if (Platform::RemoveEmptyFolder(keyFolder)) Print("Removed the empty key folder %s\n", keyFolder.c_str());
    Print(
        "Flash memory may keep old blocks of the containers all the same: a stick whose password leaked is\n"
        "best destroyed.\n");
    return 0;
}

}  // namespace

Command WipeCommand() {
    return {"wipe",
            "destroy the key containers on a drive",
            std::string("drivesign wipe --drive ") + Terms::kDriveValue + " [--yes]",
            "Overwrites the key containers on the drive with random bytes, flushes them to the device and removes\n"
            "them, and the key folder \"...\" when it is empty then. Asks to confirm on the terminal unless --yes is\n"
            "given. Flash memory may keep old blocks all the same.\n",
            {{"drive", Terms::kDriveValue, Terms::kDriveHelp}, {"yes", "", "do not ask to confirm (for scripts)"}},
            RunWipe};
}

}  // namespace Tool
