// A command that replaces a key container, with each of its file system
// calls (write, sync, rename, removal) failing in turn, or the process killed
// there, or a write lost on the device: the drive must open with the old
// password or the new one after every such run, and the next run leaves no
// staged file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "key_container.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;

const std::string kOldPassword = "old password";

// One command that replaces the container on drive; newPassword opens it after.
struct ReplacingCommand {
    const char* name;
    std::function<std::vector<std::string>(const std::string& drive, const SignerFiles& signer)> arguments;
    std::string input;
    std::string newPassword;
};

std::string ReplyWith(const std::string& drive, const std::string& password) {
    const ProgramRun run = RunTool({"request", "--drive", drive, "--json", Request("sign", password, "x")});
    return ReplyCode(run.output);
}

TEST(ReplaceUnderFaults, TheDriveAlwaysOpensWithTheOldOrTheNewPassword) {
    const SignerFiles signer;
    const ReplacingCommand commands[] = {
        {"create --force",
         [](const std::string& drive, const SignerFiles& files) {
             return std::vector<std::string>{"create", "--drive", drive, "--any-folder", "--cert", files.certificatePath,
                                             "--key", files.keyPath, "--password-stdin", "--force"};
         },
         kStrongPassword + "\n", kStrongPassword},
    };
    TempDir original;
    CreateContainer(original.Path(), signer, kOldPassword, {"--any-folder"});
    const std::string oldContainer = ReadFile(original.Path() + "/.../" + kPrimaryName);

    for (const ReplacingCommand& command : commands) {
        for (const char* mode : {"eio", "enospc", "kill", "garble"}) {
            bool reachedTheEnd = false;
            int faults = 0;
            for (int at = 1; !reachedTheEnd && at < 200; ++at) {
                SCOPED_TRACE(std::string(command.name) + ", " + mode + " at call " + std::to_string(at));
                TempDir drive;
                MakeDirectories(drive / "...");
                WriteFile(drive.Path() + "/.../" + kPrimaryName, oldContainer);
                const std::string mark = drive.Path() + "/fault";
                const ProgramRun run =
                    RunTool(command.arguments(drive.Path(), signer), command.input,
                            {"LD_PRELOAD=" FAILING_FILE_CALLS, "FAULT_AT=" + std::to_string(at),
                             std::string("FAULT_MODE=") + mode, "FAULT_MARK=" + mark});
                reachedTheEnd = !std::filesystem::exists(mark);
                if (reachedTheEnd) {
                    EXPECT_EQ(run.exitStatus, 0) << run.errors;
                } else {
                    ++faults;
                    std::filesystem::remove(mark);
                    if (run.exitStatus == 0) {
                        EXPECT_EQ(ReplyWith(drive.Path(), command.newPassword), "ok") << "success means the new container";
                    }
                }
                const bool opensOld = ReplyWith(drive.Path(), kOldPassword) == "ok";
                const bool opensNew = ReplyWith(drive.Path(), command.newPassword) == "ok";
                EXPECT_TRUE(opensOld != opensNew) << run.exitStatus << " " << run.errors;

                // The next run, without faults, cleans up after a killed one.
                const ProgramRun next = RunTool(command.arguments(drive.Path(), signer), command.input);
                ASSERT_EQ(next.exitStatus, 0) << next.errors;
                const auto files = FolderContents(drive / "...");
                ASSERT_EQ(files.size(), 1u) << "left: " << files.back().first;
                EXPECT_EQ(files[0].first, kPrimaryName);
            }
            EXPECT_TRUE(reachedTheEnd) << command.name << " " << mode;
            EXPECT_GT(faults, 3) << "the faults reach the command's calls";
        }
    }
}

}  // namespace
