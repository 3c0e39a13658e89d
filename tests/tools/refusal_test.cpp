// What drivesign create refuses, and that a refused or failed run leaves the
// drive exactly as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "key_container.h"
#include "simulated_drive.h"
#include "tool_fixtures.h"

namespace {

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// Starts two hours (7200 s) ago and ended one minute (60 s) ago, so the certificate has already
// expired whenever the test runs.
TestPki::CertificateOptions ExpiredCertificate() {
    TestPki::CertificateOptions options;
    options.notBefore = TestPki::CertTime::FromNow(-7200);
    options.notAfter = TestPki::CertTime::FromNow(-60);
    return options;
}

std::vector<std::string> CreateArguments(const std::string& drive, const std::string& certificatePath,
                                         const std::string& keyPath) {
    // --any-folder is in every call because the test drives are plain temporary folders; the "a
    // folder on no removable drive" row leaves it out to show what happens without it.
    return {"create",        "--drive", drive,   "--any-folder",    "--cert",
            certificatePath, "--key",   keyPath, "--password-stdin"};
}

// The one line a refused run writes on standard error, and nothing else.
void ExpectOneLineError(const ProgramRun& run, const std::string& reason) {
    // rfind with position 0 can only match at the start, so this is a starts-with test on the
    // tool's prefix.
    EXPECT_EQ(run.errors.rfind("drivesign create: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
    // Passes only when the one newline is the last character. For empty errors, size() - 1 wraps
    // to npos, which find also returns, so the prefix check above is what fails an empty message.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_EQ(run.output, "");
}

// One row of the table below. exitStatus is 2 in the rows where the options themselves clash or
// are missing, and 1 where the options parse but the files, password or drive are refused. reason
// need only occur somewhere in the error line.
struct Refusal {
    const char* name;
    std::string existingContainer;  // file name put into the key folder first; empty for none
    std::function<std::vector<std::string>(const std::string& drive)> arguments;
    std::string standardInput;
    int exitStatus;
    std::string reason;
};

// Each row runs on its own fresh temporary drive. The drive's key folder is compared with its
// state before the run, so any row that leaves a file behind or touches a container put there
// first fails.
TEST(CreateRefuses, WhatTheHostCouldNotUseAndLeavesTheDriveAsItWas) {
    const SignerFiles good;
    // The index 1 gives a second, different signer whose key cannot belong to good's certificate.
    const SignerFiles other(TestPki::KeyType::EcP256, 1);
    const SignerFiles expired(TestPki::KeyType::EcP256, 0, ExpiredCertificate());
    // Captures good by reference, so it is only valid while good lives, which covers the whole
    // loop.
    const auto goodArguments = [&](const std::string& drive) {
        return CreateArguments(drive, good.certificatePath, good.keyPath);
    };
    const Refusal refusals[] = {
        {"a key of another certificate", "",
         [&](const std::string& drive) { return CreateArguments(drive, good.certificatePath, other.keyPath); }, "pw\n",
         1, "the private key does not belong to the certificate"},
        {"an expired certificate", "",
         [&](const std::string& drive) { return CreateArguments(drive, expired.certificatePath, expired.keyPath); },
         "pw\n", 1, "the certificate has expired"},
        {"a container under the first name", kPrimaryName, goodArguments, "pw\n", 1,
         kPrimaryName + " exists already (--force replaces"},
        {"a container under the second name", kSecondaryName, goodArguments, "pw\n", 1,
         kSecondaryName + " exists already"},
        // A mistyped file name is what needs mending, not the container.
        {"a certificate file that is not there, beside a container", kPrimaryName,
         [&](const std::string& drive) {
             // A certificate path that does not exist. The expected message names this path rather
             // than the existing container, so the open failure must be reported before the
             // existing container is.
             return CreateArguments(drive, good.certificatePath + ".missing", good.keyPath);
         },
         "pw\n", 1, "cannot open " + good.certificatePath + ".missing"},
        {"an empty password", "", goodArguments, "\n", 1, "the password is empty"},
        {"a password with a zero byte", "", goodArguments, std::string("p\0w", 3), 1, "contains a zero byte"},
        {"a password ending in a space", "", goodArguments, "pw \r\n", 1, "begins or ends with white space"},
        {"a password beginning with a tab", "", goodArguments, "\tpw\n", 1, "--password-with-spaces takes it"},
        {"a common password", "", goodArguments, "password\n", 1,
         "the password is too weak: a thief with the stick and one graphics card would find it in less than a "
         "second (at least about 23 days is needed); six random words are far stronger"},
        {"a password longer than the extension carries", "", goodArguments,
         kStrongPassword + std::string(64, 'x') + "\n", 1,
         "the password is too long: the browser extension carries at most 64 bytes of it"},
        {"a password that is not UTF-8", "", goodArguments, "Fj\xf6rd kettle 7 vinyl granola\n", 1,
         "the password is not UTF-8 text, so no browser can send it"},
        {"a certificate file holding a key", "",
         [&](const std::string& drive) { return CreateArguments(drive, good.keyPath, good.keyPath); }, "pw\n", 1,
         "holds no PEM certificate"},
        {"a drive folder that does not exist", "",
         [&](const std::string& drive) { return goodArguments(drive + "/missing"); }, "pw\n", 1, "is not a folder"},
        {"both password options", "",
         [&](const std::string& drive) {
             // good.keyPath only needs to be some existing file here. Having both --password-file
             // and --password-stdin is a usage error, hence status 2.
             std::vector<std::string> arguments = goodArguments(drive);
             arguments.insert(arguments.end(), {"--password-file", good.keyPath});
             return arguments;
         },
         "pw\n", 2, "--password-file and --password-stdin exclude each other"},
        {"a folder on no removable drive", "",
         [&](const std::string& drive) {
             // The same call without --any-folder, so the temporary folder, which sits on no
             // removable drive, is refused.
             return std::vector<std::string>{
                 "create", "--drive", drive, "--cert", good.certificatePath, "--key", good.keyPath, "--password-stdin"};
         },
         "pw\n", 1,
         " is not on a removable drive: the host looks for a key only on removable drives (USB sticks, memory "
         "cards), so it would never find one here (--any-folder writes there all the same"},
        {"no key", "",
         [&](const std::string& drive) {
             // Neither --key nor a password option is given, so argument checking refuses with
             // status 2 before anything is read.
             return std::vector<std::string>{"create", "--drive", drive, "--cert", good.certificatePath};
         },
         "pw\n", 2, "give the certificate and key"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        TempDir drive;
        // Only rows that name a container seed the key folder "..." with a dummy file under that
        // name.
        if (!refusal.existingContainer.empty()) {
            MakeDirectories(drive / "...");
            WriteFile(drive.Path() + "/.../" + refusal.existingContainer, "the container that was there");
        }
        // Taken after seeding, so the comparison below sees only what the run itself changed.
        const auto before = FolderContents(drive / "...");

        const ProgramRun run = RunTool(refusal.arguments(drive.Path()), refusal.standardInput);
        EXPECT_EQ(run.exitStatus, refusal.exitStatus) << run.errors;
        ExpectOneLineError(run, refusal.reason);
        EXPECT_EQ(FolderContents(drive / "..."), before) << "the drive must be left as it was";
    }
}

// --bind needs a device serial from sysfs. Each row gives a folder where none can be read, and the
// run must create no key folder there.
TEST(CreateRefuses, ToBindWhereNoSerialCanBeRead) {
    SimulatedDrives drives;
    // Skips the test where simulated drives cannot be set up.
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    TempDir notADrive;
    const struct {
        const char* name;
        std::string folder;
        std::string reason;
    } cases[] = {
        // A folder on a file system with no block device in sysfs.
        {"folder on no known disk", notADrive.Path(), "is on no disk that sysfs knows, so it has no device serial"},
        // A USB disk whose device reports an empty serial.
        {"disk without serial", drives.Plug(""), "reports no serial number"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // CreateArguments carries --any-folder, so the fixed-disk temp folder reaches the bind
        // check instead of being refused as a non-removable folder.
        std::vector<std::string> arguments = CreateArguments(row.folder, signer.certificatePath, signer.keyPath);
        arguments.push_back("--bind");
        const ProgramRun run = RunTool(arguments, "pw\n");
        EXPECT_EQ(run.exitStatus, 1);
        // Both calls check the same single line, so the "cannot bind: " prefix and the specific
        // reason must share it.
        ExpectOneLineError(run, "cannot bind: ");
        ExpectOneLineError(run, row.reason);
        EXPECT_FALSE(std::filesystem::exists(row.folder + "/..."));
    }
}

// The host looks only in the root of a removable drive: create writes
// nowhere else unless told to, and check warns.
TEST(CreateRefuses, AFolderThatIsNoRemovableDrivesRoot) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    // Valid for a year, so that its end gives no warning either.
    TestPki::CertificateOptions longLived;
    // 365 * 24 * 3600 = 31,536,000 seconds, one year ahead.
    longLived.notAfter = TestPki::CertTime::FromNow(365 * 24 * 3600);
    const SignerFiles signer(TestPki::KeyType::EcP256, 0, longLived);
    // Plug returns the mount folder of a simulated stick reporting that serial.
    const std::string stick = drives.Plug("SIM-LOOK-0001");
    const std::string below = stick + "/below";
    MakeDirectories(below);
    TempDir fixed;
    const struct {
        const char* name;
        std::string folder;
        std::string reason;
    } cases[] = {
        {"a folder below a stick's root", below,
         below + " is a folder on the removable drive " + stick + ", not its root: the host looks only in " + stick +
             "/..."},
        {"a folder on a fixed disk", fixed.Path(), fixed.Path() + " is not on a removable drive"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // No --any-folder, so create must refuse both folders and write nothing.
        const ProgramRun refused = RunTool({"create", "--drive", row.folder, "--cert", signer.certificatePath, "--key",
                                            signer.keyPath, "--password-stdin"},
                                           "pw\n");
        EXPECT_EQ(refused.exitStatus, 1);
        ExpectOneLineError(refused, row.reason);
        EXPECT_FALSE(std::filesystem::exists(row.folder + "/..."));

        // The same folder is then written with --any-folder. check must still verify the signature
        // but warn with exactly the reason create gave; the leading "\n" makes the warning start
        // its own line.
        CreateContainer(row.folder, signer, "pw", {"--any-folder"});
        const ProgramRun checked = RunTool({"check", "--drive", row.folder, "--password-stdin"}, "pw\n");
        EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
        EXPECT_NE(checked.output.find("\nWarning:      " + row.reason), std::string::npos) << checked.output;
        EXPECT_NE(checked.output.find("the signature verifies"), std::string::npos) << "it still checks";
    }

    // The stick's root is where the host looks, so create needs no --any-folder there and check
    // prints no warning at all.
    CreateContainer(stick, signer, "pw");
    const ProgramRun checked = RunTool({"check", "--drive", stick, "--password-stdin"}, "pw\n");
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    EXPECT_EQ(checked.output.find("Warning:"), std::string::npos) << checked.output;
}

// A drive the host would not read is refused before the signer's files are
// opened, so nobody types a pass phrase only to be told the drive is wrong.
TEST(CreateRefuses, TheDriveBeforeReadingTheSignersFiles) {
    TempDir fixed;
    const std::string missing = fixed.Path() + "/missing.p12";
    // The .p12 file does not exist. Because the error names the drive instead, the drive must be
    // checked before the signer's file is opened.
    const ProgramRun refused =
        RunTool({"create", "--drive", fixed.Path(), "--p12", missing, "--password-stdin"}, "pw\n");
    EXPECT_EQ(refused.exitStatus, 1);
    ExpectOneLineError(refused, fixed.Path() + " is not on a removable drive");
}

// Fills the file system that holds folder until a write fails.
void FillUp(const std::string& folder) {
    // O_TRUNC and a fixed name mean a second call reuses the same file instead of adding another.
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(64 * 1024, 'f');
    // Writes 64 KiB chunks until write returns 0 or -1, usually with ENOSPC.
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    const std::string byte = "f";
    // The space left is then smaller than a chunk, so single bytes fill the last of it until a
    // write fails.
    while (::write(fd, byte.data(), 1) > 0) {
    }
    ::close(fd);
}

// The old container is made first and the stick filled afterwards. A --force replacement must then
// fail, leave the key folder as it was, and leave the old password usable.
TEST(InterruptedWrite, OnAFullDriveLeavesTheOldContainerAndNoTemporaryFile) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const SignerFiles signer;
    const std::string stick = drives.Plug("SIM-FULL-0001");
    CreateContainer(stick, signer, "old password");
    const auto before = FolderContents(stick + "/...");
    FillUp(stick);

    const ProgramRun run = RunTool({"create", "--drive", stick, "--cert", signer.certificatePath, "--key",
                                    signer.keyPath, "--password-stdin", "--force"},
                                   kStrongPassword + "\n");
    EXPECT_EQ(run.exitStatus, 1);
    // ENOSPC reaches the user through its system message text.
    ExpectOneLineError(run, "No space left on device");
    EXPECT_EQ(FolderContents(stick + "/..."), before) << "neither a temporary file nor a copy may stay behind";
    // The host still signs with the old password, so the old container is whole, not truncated.
    EXPECT_EQ(ReplyCode(AskHost(Request("sign", "old password", "x"))), "ok");

    // With the filler gone, the same --force run succeeds, so the earlier failure came only from
    // the full drive.
    std::filesystem::remove(stick + "/filler");
    CreateContainer(stick, signer, kStrongPassword, {"--force"});
    EXPECT_EQ(ReplyCode(AskHost(Request("sign", kStrongPassword, "x"))), "ok");
}

// A leftover file whose name starts with the container's name plus ".tmp-" must be ignored by both
// check and the host.
TEST(InterruptedWrite, ATemporaryFileLeftByAKilledRunDoesNotDisturbTheHost) {
    const SignerFiles signer;
    TempDir drive;
    CreateContainer(drive.Path(), signer, "pw", {"--any-folder"});
    // What a run killed between writing and renaming leaves: a partly written file.
    WriteFile(drive.Path() + "/.../" + kPrimaryName + ".tmp-Ab12Cd", "half a contai");

    // The password is given without a trailing newline, which standard input also accepts.
    const ProgramRun checked = RunTool({"check", "--drive", drive.Path(), "--password-stdin"}, "pw");
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors;
    // The trailing "\n" pins the reported container to kPrimaryName itself, not to the .tmp- file.
    EXPECT_NE(checked.output.find("Container:    " + drive.Path() + "/.../" + kPrimaryName + "\n"), std::string::npos)
        << checked.output;
    // No standard input is given; the request travels as the --json argument.
    const ProgramRun answer = RunTool({"request", "--drive", drive.Path(), "--json", Request("sign", "pw", "x")});
    EXPECT_EQ(ReplyCode(answer.output), "ok") << answer.output;
}

}  // namespace
