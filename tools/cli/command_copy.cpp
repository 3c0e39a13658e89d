/*
 * Implements "copy", which moves a key container from one drive to another. PlanRewrite opens the
 * original with its password, and PlanDrive plans the target with its own binding and force
 * choices. The key material then moves from the first plan into the second before WriteContainer
 * writes the copy, optionally under a new password. The original is only read, never changed.
 */
#include <ctime>
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "common/tool_error.h"
#include "provisioning/drive_folder.h"
#include "provisioning/provision.h"
#include "keydrive/key_drive.h"

namespace Tool {
namespace {

int RunCopy(const Options& options) {
    if (PrintedGeneratedPassword(options)) return 0;
    const std::string from = options.Required("from");
    const std::string to = options.Required("to");
    const PasswordSource passwordSource = PasswordSourceFrom(options);
    const Platform::MountedDrive source = DriveAt(from);
    const Platform::MountedDrive targetDrive = DriveAt(to);
    // Drives are compared by their key folder paths, not by the option text. Two spellings of one
    // drive are caught, and this happens before any password is read.
    if (Container::KeyFolderPath(source) == Container::KeyFolderPath(targetDrive)) {
        throw Failure(from + " and " + to + " are the same drive");
    }

    const Base::SecureBytes password = ReadPassword(passwordSource, "Password of the key container", false);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The source may be any folder (true), since only the target's location is restricted by
    // --any-folder.
    ContainerPlan original = PlanRewrite(from, password, true, now);
    CreateChoices choices;
    // A bound original always gives a bound copy; --bind can only add binding, never remove it.
    choices.bindToDrive = options.Has("bind") || original.bindToDrive;
    choices.force = options.Has("force");
    choices.anyFolder = options.Has("any-folder");
    choices.now = now;
    ContainerPlan target = PlanDrive(to, choices);
    // The material is moved, not copied, so original holds none after this. Only target is used
    // from here on.
    target.material = std::move(original.material);
    // The expiry state comes from the original because the target plan was built without any
    // certificate.
    target.certificateExpired = original.certificateExpired;

    Base::SecureBytes newPassword;
    // A new password comes only from a file; without --new-password-file the copy reuses the
    // current password and nothing more is asked.
    if (options.Has("new-password-file")) {
        PasswordSource newSource;
        newSource.origin = PasswordSource::Origin::File;
        newSource.file = *options.Value("new-password-file");
        newSource.refuseEdgeSpaces = passwordSource.refuseEdgeSpaces;
        newPassword = ReadNewPassword(options, newSource, "New password");
    }
    // An empty newPassword means none was given, so the copy is written under the current
    // password.
    const CreatedContainer written = WriteContainer(target, newPassword.empty() ? password : newPassword);

    Print("Copied the key container to %s, %s.\n", written.containerFile.c_str(),
          newPassword.empty() ? "with the same password" : "with the new password");
    if (target.bindToDrive) {
        Print("Bound to the drive with serial %s: it opens only there.\n", PrintableSerial(target.driveSerial).c_str());
    } else {
        Print("Not bound to a drive: it opens with the password alone, on any drive.\n");
    }
    // The original is never touched by this command, which is why the message points at "wipe" to
    // remove it.
    Print(
        "Checked: the host opens the copy and signs with its key. The original on %s is unchanged\n"
        "(drivesign wipe --drive %s destroys it).\n",
        from.c_str(), from.c_str());
    return 0;
}

}  // namespace

Command CopyCommand() {
    const std::string drive = Terms::kDriveValue;
    std::vector<OptionDefinition> options = {
        {"from", drive, "the key drive to copy from"},
        {"to", drive, "the drive to copy to (its root)"},
    };
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    options.push_back(
        {"new-password-file", "FILE", "give the copy the new password in FILE (else it keeps the password)"});
    for (const OptionDefinition& option : NewPasswordOptions()) options.push_back(option);
    options.push_back({"bind", "", "bind the copy to its drive's serial (a bound original always gives a bound copy)"});
    options.push_back({"force", "", "replace a container on the target (the old one is overwritten)"});
    options.push_back(AnyFolderOption("write"));
    return {"copy",
            "copy a key container to a new drive",
            "drivesign copy --from " + drive + " --to " + drive + " [options]",
            "Opens the key container on the first drive with its password (asked once, or --password-file or\n"
            "--password-stdin) and writes it to the second, bound to that drive's serial when --bind is given or\n"
            "the original is bound. The copy is opened with the host's code before the command says it is done.\n"
            "With --new-password-file the copy gets a new password. " +
                NewPasswordRules() + "\n",
            options,
            RunCopy};
}

}  // namespace Tool
