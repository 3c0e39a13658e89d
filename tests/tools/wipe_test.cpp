// drivesign wipe: the key containers overwritten and gone, asked first.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "key_container.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// Builds one container with --any-folder, a byte copy of it under the secondary name, and a
// cut-off file with a ".tmp-" suffix like those a staged write creates; wipe must report both
// containers, then the one leftover, then the emptied folder, in that order.
TEST(Wipe, OverwritesAndRemovesEveryContainerAndTheEmptyKeyFolder) {
    const SignerFiles signer;
    TempDir drive;
    CreateContainer(drive.Path(), signer, "pw", {"--any-folder"});
    const std::string container = drive.Path() + "/.../" + kPrimaryName;
    // The copy holds the primary's exact bytes, so wipe treats it as a second container and not as
    // a stray file.
    WriteFile(drive.Path() + "/.../" + kSecondaryName, ReadFile(container));
    // Named after the container plus ".tmp-" and six characters, and holding only part of a
    // container, so wipe counts it as left by an interrupted write.
    WriteFile(container + ".tmp-Ab12Cd", "half a contai");

    // --yes skips the confirmation, which otherwise needs a terminal to ask on.
    const ProgramRun run = RunTool({"wipe", "--drive", drive.Path(), "--yes"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "Overwrote with random bytes and removed " + container + "\n" +
                              "Overwrote with random bytes and removed " + drive.Path() + "/.../" + kSecondaryName +
                              "\nOverwrote and removed 1 file(s) left by an interrupted write\n" +
                              "Removed the empty key folder " + drive.Path() + "/...\n" +
                              "Flash memory may keep old blocks of the containers all the same: a stick whose "
                              "password leaked is\nbest destroyed.\n");
    // The key folder is removed as well because the wipe left nothing else in it.
    EXPECT_FALSE(std::filesystem::exists(drive / "..."));

    // With the folder gone, a second wipe finds no container and fails with status 1, naming the
    // folder it looked in.
    const ProgramRun again = RunTool({"wipe", "--drive", drive.Path(), "--yes"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.errors, "drivesign wipe: there is no key container in " + drive.Path() + "/...\n");
}

TEST(Wipe, KeepsAFolderThatHoldsMoreAndAsksWithoutYes) {
    const SignerFiles signer;
    TempDir drive;
    CreateContainer(drive.Path(), signer, "pw", {"--any-folder"});
    WriteFile(drive.Path() + "/.../notes.txt", "mine");

    // Standard input here is no terminal, so without --yes the tool cannot ask, exits 1 and leaves
    // the container in place.
    const ProgramRun unasked = RunTool({"wipe", "--drive", drive.Path()});
    EXPECT_EQ(unasked.exitStatus, 1);
    EXPECT_EQ(unasked.errors, "drivesign wipe: there is no terminal to ask on; use --yes\n");
    EXPECT_TRUE(std::filesystem::exists(drive.Path() + "/.../" + kPrimaryName));

    // script runs the tool under a pseudo-terminal so that it can ask, and the text passed to
    // RunProgram becomes the typed answer; this part is skipped where /usr/bin/script is missing.
    if (std::filesystem::exists("/usr/bin/script")) {
        const std::string command = std::string(DRIVESIGN_TOOL_BINARY) + " wipe --drive " + drive.Path();
        const ProgramRun refused = RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, "no\n");
        EXPECT_NE(refused.output.find("not confirmed; nothing changed"), std::string::npos) << refused.output;
        EXPECT_TRUE(std::filesystem::exists(drive.Path() + "/.../" + kPrimaryName));
        // Only the word "wipe" confirms; the earlier "no" left everything as it was.
        const ProgramRun confirmed = RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, "wipe\n");
        EXPECT_NE(confirmed.output.find("Type wipe to go on"), std::string::npos) << confirmed.output;
        EXPECT_FALSE(std::filesystem::exists(drive.Path() + "/.../" + kPrimaryName));
    }
    EXPECT_EQ(FolderContents(drive / "...").size(), 1u) << "notes.txt stays, and so does the folder";
}

}  // namespace
