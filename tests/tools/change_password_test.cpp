// drivesign change-password: the container opens with the new password only,
// bound as it was, with nothing left on the drive that the old one opens.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "key_container.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;

// Runs drivesign change-password end to end against simulated drives or temporary folders standing
// in for them. The first test changes the password of a bound and of an unbound container, then
// uses the request command and check to show that only the new password signs and that the binding
// is unchanged. The second feeds inputs that must be refused and compares the key folder listing
// before and after each one, so any partial write would show. The third answers the interactive
// prompts through script on a pseudo-terminal. Every container here is created with kOldPassword.
const std::string kOldPassword = "old password";

// Sends one sign request for the text "x" through the tool's request command and returns only the
// reply code. So "ok" means the password opened the container and "err_no_pass" means it did not.
std::string SignCode(const std::string& drive, const std::string& password) {
    return ReplyCode(RunTool({"request", "--drive", drive, "--json", Request("sign", password, "x")}).output);
}

TEST(ChangePassword, OpensWithTheNewPasswordOnlyAndKeepsTheBinding) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    TempDir secrets;
    // Both password files end in a newline, which reading a password file drops, so the passwords
    // compared later carry none.
    WriteFile(secrets / "old", kOldPassword + "\n");
    WriteFile(secrets / "new", kStrongPassword + "\n");
    // Each pass plugs its own serial, so the bound pass can expect SIM-CHANGE-0001 in the message.
    // The stick is unplugged at the end of each pass, before the next one plugs another.
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "password alone");
        const std::string stick = drives.Plug(bound ? "SIM-CHANGE-0001" : "SIM-CHANGE-0002");
        CreateContainer(stick, signer, kOldPassword,
                        bound ? std::vector<std::string>{"--bind"} : std::vector<std::string>{});

        const ProgramRun run = RunTool({"change-password", "--drive", stick, "--password-file", secrets / "old",
                                        "--new-password-file", secrets / "new"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        // Comparing the search result with bound checks both directions: the serial message must
        // appear in the bound pass and must be absent in the unbound one.
        EXPECT_EQ(run.output.find("Still bound to the drive with serial SIM-CHANGE-0001.") != std::string::npos, bound)
            << run.output;
        // The flash memory warning is wrapped over two output lines, so the searched text includes
        // the newline between its two halves.
        EXPECT_NE(run.output.find("Flash memory\nmay keep old blocks"), std::string::npos) << run.output;

        // Exactly one file may remain in the key folder, the primary container. A leftover staged
        // file or the old container would make the count larger.
        const auto files = FolderContents(stick + "/...");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].first, kPrimaryName);
        EXPECT_EQ(SignCode(stick, kStrongPassword), "ok");
        // The old password must now fail, so nothing reachable through the request path still
        // opens with it.
        EXPECT_EQ(SignCode(stick, kOldPassword), "err_no_pass");
        const ProgramRun checked = RunTool({"check", "--drive", stick, "--password-file", secrets / "new"});
        // Running check with the new password must report the same way of opening as before, which
        // shows the bound or unbound choice survived the rewrite.
        EXPECT_NE(checked.output.find(bound ? "Opens with:   the drive's serial and the password"
                                            : "Opens with:   the password alone"),
                  std::string::npos)
            << checked.output;
        drives.Unplug(stick);
    }
}

TEST(ChangePassword, RefusesAndLeavesTheContainerAsItWas) {
    const SignerFiles signer;
    TempDir drive, secrets;
    // --any-folder lets a plain temporary folder serve as the drive, so this test needs no
    // simulated drives.
    CreateContainer(drive.Path(), signer, kOldPassword, {"--any-folder"});
    // Snapshot of the key folder as FolderContents lists it; every refused run must leave an equal
    // listing.
    const auto before = FolderContents(drive / "...");
    // Each row holds the two password files' contents, the expected exit status and a piece of the
    // expected error text. An empty error marks the same-password row, whose message is filled in
    // when the row is checked.
    const struct {
        const char* name;
        std::string oldPassword;
        std::string newPassword;
        int exitStatus;
        std::string error;
    } cases[] = {
        {"a wrong current password", "wrong", kStrongPassword, 1,
         "the container does not open with this password (or it is bound to another drive)"},
        {"a weak new password", kOldPassword, "Summer2024!", 1, "the password is too weak: a thief with the stick"},
        {"a new password too long for the extension", kOldPassword, kStrongPassword + std::string(40, 'x'), 1,
         "the browser extension carries at most 64 bytes"},
        {"the same password", kOldPassword, kOldPassword, 1, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The password files here have no trailing newline, so each file is taken whole.
        WriteFile(secrets / "old", row.oldPassword);
        WriteFile(secrets / "new", row.newPassword);
        std::vector<std::string> arguments = {"change-password",     "--drive",         drive.Path(),
                                              "--any-folder",        "--password-file", secrets / "old",
                                              "--new-password-file", secrets / "new"};
        // --weak-password is added only for the same-password row. That keeps the strength check
        // from deciding this row, so the refusal must come from comparing the new password with
        // the current one.
        if (row.error.empty()) arguments.push_back("--weak-password");
        const ProgramRun run = RunTool(arguments);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        // An empty row error is replaced by the same-password message; all messages are matched as
        // substrings of standard error.
        EXPECT_NE(run.errors.find(row.error.empty() ? "the new password is the current one" : row.error),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(FolderContents(drive / "..."), before);
    }
    // --drive points at the secrets folder, which holds no key folder, so the run must give the
    // one exact missing-container message. The password files left by the last row are still in
    // place.
    const ProgramRun noContainer =
        RunTool({"change-password", "--drive", secrets.Path(), "--any-folder", "--password-file", secrets / "old",
                 "--new-password-file", secrets / "new"});
    EXPECT_EQ(noContainer.exitStatus, 1);
    EXPECT_EQ(noContainer.errors,
              "drivesign change-password: there is no key container in " + secrets.Path() + "/...\n");
}

TEST(ChangePassword, AsksTheCurrentPasswordOnceAndTheNewOneTwice) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "script (util-linux) gives the tool a terminal";
    const SignerFiles signer;
    TempDir drive;
    CreateContainer(drive.Path(), signer, kOldPassword, {"--any-folder"});
    // The command is a single string because script runs it with -c. -q keeps script's own start
    // and end lines out of the output, -e passes the tool's exit status on, and /dev/null discards
    // the typescript.
    const std::string command =
        std::string(DRIVESIGN_TOOL_BINARY) + " change-password --any-folder --drive " + drive.Path();
    // The input lines arrive on the pseudo-terminal in order: the current password once, then the
    // new one twice, the second time for the confirmation prompt.
    const ProgramRun run = RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"},
                                      kOldPassword + "\n" + kStrongPassword + "\n" + kStrongPassword + "\n");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("Current password of the key container: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("A passphrase of six random words"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("New password: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Again, to confirm: "), std::string::npos) << run.output;
    // Signing with the new password afterwards shows that the typed answers, not just the prompts,
    // reached the container.
    EXPECT_EQ(SignCode(drive.Path(), kStrongPassword), "ok");
}

}  // namespace
