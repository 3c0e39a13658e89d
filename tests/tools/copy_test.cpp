// drivesign copy: a key moved to a new stick, bound there when asked or when
// the original was, and checked with the host's code; check tells a
// container bound to another plugged-in drive from a wrong password.

#include <gtest/gtest.h>

#include <string>

#include "key_container.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;

// Tests drivesign copy, and check's handling of a moved bound container, on simulated drives and
// temporary folders. OpensWith runs check with the password on standard input and returns just the
// "Opens with:" line, or check's error text when no such line is printed, so tests can compare a
// single line exactly. The first test copies bound and unbound originals and checks the copy's
// binding and that the original file is byte-identical afterwards. The second gives the copy a new
// password, which goes through the same strength check as create, and shows that an existing copy
// is not overwritten. The third copies a bound file by hand to another drive and expects two
// distinct errors.
std::string OpensWith(const std::string& drive, const std::string& password) {
    const ProgramRun checked = RunTool({"check", "--drive", drive, "--password-stdin"}, password);
    const std::size_t line = checked.output.find("Opens with:   ");
    // The length is the newline's position minus the start, so the newline itself is dropped. For
    // example, output "A\nOpens with:   x\nB" gives start 2 and newline 17, so the length is 15
    // and the result is "Opens with:   x". A missing label returns standard error instead, so a
    // refusal shows up in the failed comparison.
    return line == std::string::npos ? checked.errors
                                     : checked.output.substr(line, checked.output.find('\n', line) - line);
}

TEST(Copy, BindsTheCopyToItsOwnDriveWhenAskedOrWhenTheOriginalWasBound) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    const struct {
        const char* name;
        bool originalBound;
        bool bindOption;
    } cases[] = {{"bound original", true, false},
                 {"unbound original with --bind", false, true},
                 {"unbound original", false, false}};
    // The counter gives each pass its own pair of serials, so the bound message can name the
    // expected target serial.
    int plugged = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string from = drives.Plug("SIM-COPY-FROM-" + std::to_string(++plugged));
        const std::string to = drives.Plug("SIM-COPY-TO-" + std::to_string(plugged));
        CreateContainer(from, signer, kStrongPassword,
                        row.originalBound ? std::vector<std::string>{"--bind"} : std::vector<std::string>{});
        // The original container's bytes are read before the copy, to show later that copy left
        // the file untouched.
        const std::string original = ReadFile(from + "/.../" + kPrimaryName);

        std::vector<std::string> arguments = {"copy", "--from", from, "--to", to, "--password-stdin"};
        if (row.bindOption) arguments.push_back("--bind");
        // The current password goes on standard input followed by the newline a shell would add.
        const ProgramRun run = RunTool(arguments, kStrongPassword + "\n");
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        // The copy is bound when the original was bound or --bind was given. Only the unbound
        // original without --bind yields an unbound copy.
        const bool bound = row.originalBound || row.bindOption;
        EXPECT_NE(run.output.find(bound ? "Bound to the drive with serial SIM-COPY-TO-" + std::to_string(plugged)
                                        : std::string("Not bound to a drive")),
                  std::string::npos)
            << run.output;
        // copy checks the copy with the host's code itself before it reports success.
        EXPECT_NE(run.output.find("Checked: the host opens the copy and signs with its key."), std::string::npos);
        EXPECT_EQ(OpensWith(to, kStrongPassword), bound ? "Opens with:   the drive's serial and the password (bound to "
                                                          "this drive)"
                                                        : "Opens with:   the password alone (opens on any drive)");
        EXPECT_EQ(ReadFile(from + "/.../" + kPrimaryName), original) << "the original stays as it was";
        // Both sticks are unplugged before the next pass plugs in a new pair.
        drives.Unplug(from);
        drives.Unplug(to);
    }
}

TEST(Copy, GivesTheCopyANewPasswordCheckedLikeAnyNewOne) {
    const SignerFiles signer;
    TempDir from, to, secrets;
    CreateContainer(from.Path(), signer, "old password", {"--any-folder"});
    WriteFile(secrets / "weak", "Summer2024!");
    WriteFile(secrets / "strong", kStrongPassword);
    // The list ends with --new-password-file, so each run appends its own file path as that
    // option's value.
    const std::vector<std::string> arguments = {"copy",    "--from",       from.Path(),        "--to",
                                                to.Path(), "--any-folder", "--password-stdin", "--new-password-file"};

    std::vector<std::string> weak = arguments;
    weak.push_back(secrets / "weak");
    // The old password comes on standard input. The weak new one must be refused before anything
    // is written, so the target's key folder stays empty.
    const ProgramRun refused = RunTool(weak, "old password\n");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("the password is too weak"), std::string::npos) << refused.errors;
    EXPECT_TRUE(FolderContents(to / "...").empty());

    std::vector<std::string> strong = arguments;
    strong.push_back(secrets / "strong");
    const ProgramRun run = RunTool(strong, "old password\n");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // After a successful run, the copy opens with the new password while the original still opens
    // with the old one.
    EXPECT_NE(run.output.find(", with the new password."), std::string::npos) << run.output;
    EXPECT_EQ(OpensWith(to.Path(), kStrongPassword), "Opens with:   the password alone (opens on any drive)");
    EXPECT_EQ(OpensWith(from.Path(), "old password"), "Opens with:   the password alone (opens on any drive)");

    // Repeating the same copy finds a container at the target, which copy refuses to replace
    // without --force.
    const ProgramRun again = RunTool(strong, "old password\n");
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.errors.find("exists already (--force replaces it"), std::string::npos) << again.errors;
}

TEST(CheckTells, ABoundContainerCopiedByHandFromAWrongPassword) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    const std::string owner = drives.Plug("SIM-OWNER-0001");
    const std::string other = drives.Plug("SIM-OTHER-0002");
    CreateContainer(owner, signer, kStrongPassword, {"--bind"});
    // The file is placed by hand in the other drive's key folder instead of through copy, so it
    // stays bound to the owner drive's serial.
    MakeDirectories(other + "/...");
    WriteFile(other + "/.../" + kPrimaryName, ReadFile(owner + "/.../" + kPrimaryName));

    // With the right password, check can tell a binding mismatch from a wrong password. It names
    // the owner drive's serial and mount path, because that drive is still plugged in.
    const ProgramRun bound = RunTool({"check", "--drive", other, "--password-stdin"}, kStrongPassword);
    EXPECT_EQ(bound.exitStatus, 1);
    EXPECT_EQ(bound.errors,
              "drivesign check: the password is right, but the container is bound to the drive with "
              "serial SIM-OWNER-0001 (" +
                  owner +
                  "), not to this one: drivesign copy moves a key to "
                  "another drive\n");
    // A wrong password gets the general message, which still mentions binding as a possible cause.
    const ProgramRun wrong = RunTool({"check", "--drive", other, "--password-stdin"}, "wrong");
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_NE(wrong.errors.find("does not open with this password (or it is bound to another drive)"),
              std::string::npos)
        << wrong.errors;
}

}  // namespace
