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
#include "sanitizer_build.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;

// The old container is created under this password and the old file holds it; the new side always
// uses kStrongPassword.
const std::string kOldPassword = "old password";

// One command that replaces the container on drive: from the container that
// opens with the password in the file from to one that opens with the
// password in the file to.
struct ReplacingCommand {
    const char* name;
    // Builds the tool's arguments from the drive folder, the signer files and the two password
    // file paths. The lambda decides which of these it uses.
    std::function<std::vector<std::string>(const std::string& drive, const SignerFiles& signer, const std::string& from,
                                           const std::string& to)>
        arguments;
};

// Reports whether the container on drive opens with password by sending it a sign request and
// returning the reply code; the test reads "ok" as "opens".
std::string ReplyWith(const std::string& drive, const std::string& password) {
    const ProgramRun run = RunTool({"request", "--drive", drive, "--json", Request("sign", password, "x")});
    return ReplyCode(run.output);
}

TEST(ReplaceUnderFaults, TheDriveAlwaysOpensWithTheOldOrTheNewPassword) {
    SKIP_WITH_ADDRESS_SANITIZER();
    const SignerFiles signer;
    TempDir secrets;
    const std::string oldFile = secrets / "old", newFile = secrets / "new";
    WriteFile(oldFile, kOldPassword);
    WriteFile(newFile, kStrongPassword);
    // Each command takes the drive from the from password to the to password. The copy entry
    // captures oldFile by reference so it can pick its source folder: drive/old when from is the
    // old file, drive/new otherwise. Its source therefore always holds the container that matches
    // the from password.
    const ReplacingCommand commands[] = {
        {"create --force",
         [](const std::string& drive, const SignerFiles& files, const std::string&, const std::string& to) {
             return std::vector<std::string>{"create",
                                             "--drive",
                                             drive,
                                             "--any-folder",
                                             "--cert",
                                             files.certificatePath,
                                             "--key",
                                             files.keyPath,
                                             "--password-file",
                                             to,
                                             "--force",
                                             "--weak-password"};
         }},
        {"change-password",
         [](const std::string& drive, const SignerFiles&, const std::string& from, const std::string& to) {
             return std::vector<std::string>{"change-password",
                                             "--drive",
                                             drive,
                                             "--any-folder",
                                             "--password-file",
                                             from,
                                             "--new-password-file",
                                             to,
                                             "--weak-password"};
         }},
        {"copy --force",
         [&](const std::string& drive, const SignerFiles&, const std::string& from, const std::string& to) {
             // The source: a folder beside the key folder holding a container
             // under the password in from.
             return std::vector<std::string>{"copy",
                                             "--from",
                                             drive + (from == oldFile ? "/old" : "/new"),
                                             "--to",
                                             drive,
                                             "--any-folder",
                                             "--force",
                                             "--password-file",
                                             from,
                                             "--new-password-file",
                                             to,
                                             "--weak-password"};
         }},
    };
    // Both containers are created once, outside the loops. Their bytes are copied into every fresh
    // drive, so each faulted run starts from identical files.
    TempDir original, renewed;
    CreateContainer(original.Path(), signer, kOldPassword, {"--any-folder"});
    CreateContainer(renewed.Path(), signer, kStrongPassword, {"--any-folder"});
    const std::string oldContainer = ReadFile(original.Path() + "/.../" + kPrimaryName);
    const std::string newContainer = ReadFile(renewed.Path() + "/.../" + kPrimaryName);

    // For each command and fault mode, at is the number of the file call that fails. Counting
    // stops at the first run in which the fault never fires, or after 199 tries.
    for (const ReplacingCommand& command : commands) {
        for (const char* mode : {"eio", "enospc", "kill", "garble"}) {
            bool reachedTheEnd = false;
            int faults = 0;
            for (int at = 1; !reachedTheEnd && at < 200; ++at) {
                SCOPED_TRACE(std::string(command.name) + ", " + mode + " at call " + std::to_string(at));
                // Each try gets a fresh drive. The key folder "..." holds the old container, and
                // "old/..." and "new/..." hold the sources that the copy command reads.
                TempDir drive;
                for (const auto& [folder, bytes] :
                     {std::pair{drive / "...", oldContainer}, std::pair{drive / "old/...", oldContainer},
                      std::pair{drive / "new/...", newContainer}}) {
                    MakeDirectories(folder);
                    WriteFile(folder + "/" + kPrimaryName, bytes);
                }
                // The preloaded library is given this path as FAULT_MARK. If the file is absent
                // after the run, call number at was never reached, so the command ran to its end
                // without a fault.
                const std::string mark = drive.Path() + "/fault";
                const ProgramRun run = RunTool(command.arguments(drive.Path(), signer, oldFile, newFile), "",
                                               {"LD_PRELOAD=" FAILING_FILE_CALLS, "FAULT_AT=" + std::to_string(at),
                                                std::string("FAULT_MODE=") + mode, "FAULT_MARK=" + mark});
                reachedTheEnd = !std::filesystem::exists(mark);
                std::filesystem::remove(mark);
                // faults counts the tries in which the fault actually fired.
                faults += reachedTheEnd ? 0 : 1;
                if (reachedTheEnd) {
                    // A zero exit is required only when no fault fired; a faulted run may fail.
                    EXPECT_EQ(run.exitStatus, 0) << run.errors;
                }
                const bool opensOld = ReplyWith(drive.Path(), kOldPassword) == "ok";
                const bool opensNew = ReplyWith(drive.Path(), kStrongPassword) == "ok";
                // Exactly one of the two passwords must open the drive. The inequality rules out
                // both "both open" and "neither opens".
                EXPECT_TRUE(opensOld != opensNew) << run.exitStatus << " " << run.errors;
                // Whenever the command exits 0, even after a fault, the drive must already hold
                // the new container.
                if (run.exitStatus == 0) {
                    EXPECT_TRUE(opensNew) << "success means the new container";
                }

                // The next run, without faults, cleans up after a killed one.
                const ProgramRun next = RunTool(command.arguments(drive.Path(), signer, opensOld ? oldFile : newFile,
                                                                  opensOld ? newFile : oldFile));
                ASSERT_EQ(next.exitStatus, 0) << next.errors;
                // The key folder must then hold only the primary container, so any staged or
                // temporary file left by the faulted run shows up as an extra entry.
                const auto files = FolderContents(drive / "...");
                ASSERT_EQ(files.size(), 1u) << "left: " << files.back().first;
                EXPECT_EQ(files[0].first, kPrimaryName);
            }
            // Every command and mode must finish fault-free within 199 calls. More than 3 tries
            // must have faulted, which shows that the injected failures reached the command's own
            // file calls.
            EXPECT_TRUE(reachedTheEnd) << command.name << " " << mode;
            EXPECT_GT(faults, 3) << "the faults reach the command's calls";
        }
    }
}

}  // namespace
