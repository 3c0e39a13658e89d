/*
 * Gives a key container a new password while keeping its key and drive binding. It reads the
 * current password first, and PlanRewrite opens the container with it. Only then is the new
 * password read, checked against the rules and compared with the old one. WriteContainer writes
 * the result, and the messages report the binding that was carried over. The new password comes
 * from --new-password-file or from the default source. Standard input can carry only the current
 * password, because one stream cannot hold both.
 */
#include <ctime>
#include <string>

#include "cli/commands.h"
#include "common/output.h"
#include "common/system_terms.h"
#include "common/tool_error.h"
#include "provisioning/drive_folder.h"
#include "provisioning/provision.h"

namespace Tool {
namespace {

int RunChangePassword(const Options& options) {
    // This is checked before --drive is required, so "--generate-password" alone prints a
    // passphrase and succeeds.
    if (PrintedGeneratedPassword(options)) return 0;
    const std::string folder = options.Required("drive");
    const PasswordSource oldSource = PasswordSourceFrom(options);
    PasswordSource newSource;
    if (options.Has("new-password-file")) {
        newSource.origin = PasswordSource::Origin::File;
        newSource.file = *options.Value("new-password-file");
    } else if (oldSource.origin == PasswordSource::Origin::StandardInput) {
        // Standard input is already used for the current password, so the new one can come only
        // from a file.
        throw UsageError("--password-stdin takes the current password; give the new one with --new-password-file");
    }
    // This names the option that can supply the new password, in place of the flags
    // PasswordSourceFrom describes.
    newSource.options = "--new-password-file FILE";
    // --password-with-spaces applies to both passwords alike.
    newSource.refuseEdgeSpaces = oldSource.refuseEdgeSpaces;

    // The plan is made before the new password is asked, so a wrong current password or a bad
    // folder fails before anyone types a new password twice.
    const Base::SecureBytes oldPassword = ReadPassword(oldSource, "Current password of the key container", false);
    const ContainerPlan plan =
        PlanRewrite(folder, oldPassword, options.Has("any-folder"), static_cast<std::int64_t>(std::time(nullptr)));
    const Base::SecureBytes newPassword = ReadNewPassword(options, newSource, "New password");
    // The two passwords are compared byte for byte; an identical one is refused rather than
    // rewriting the container to no effect.
    if (newPassword == oldPassword) throw Failure("the new password is the current one");
    const CreatedContainer written = WriteContainer(plan, newPassword);

    Print("Changed the password of %s: it opens with the new password only.\n", written.containerFile.c_str());
    // bindToDrive and driveSerial come from the plan built from the existing container, so the
    // binding is the one the old container had.
    if (plan.bindToDrive) {
        Print("Still bound to the drive with serial %s.\n", PrintableSerial(plan.driveSerial).c_str());
    }
    Print(
        "The container under the old password was overwritten with random bytes and removed. Flash memory\n"
        "may keep old blocks of it all the same: if the old password leaked, move the key to a new stick.\n");
    return 0;
}

}  // namespace

Command ChangePasswordCommand() {
    std::vector<OptionDefinition> options = {{"drive", Terms::kDriveValue, Terms::kDriveHelp}};
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    options.push_back({"new-password-file", "FILE", "read the new password from FILE (else it is asked twice)"});
    for (const OptionDefinition& option : NewPasswordOptions()) options.push_back(option);
    options.push_back(AnyFolderOption("work"));
    return {"change-password",
            "give a key container a new password",
            std::string("drivesign change-password --drive ") + Terms::kDriveValue + " [options]",
            "Opens the key container with the current password (asked once, or --password-file or\n"
            "--password-stdin), and writes it again under a new password (asked twice, or --new-password-file),\n"
            "bound to the drive as it was. The new container is read back and opened with the host's code before\n"
            "it replaces the old one, which is then overwritten with random bytes. " +
                NewPasswordRules() + "\n",
            options,
            RunChangePassword};
}

}  // namespace Tool
