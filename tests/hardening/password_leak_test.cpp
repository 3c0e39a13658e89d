// The password goes nowhere: not into the reply, not onto standard error, not
// into any file on the key drive, in the host's own folder or in the folder
// it was started from, whether it is right or wrong.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

const std::string kRightCanary = "Right-Canary-51d0e8";
const std::string kWrongCanary = "Wrong-Canary-9be4c2";

std::string Hex(const std::vector<unsigned char>& bytes, const char* digits) {
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

// The password, and its SHA-256 pass phrase raw and as hex in both cases.
std::vector<std::string> Traces(const std::string& password) {
    const std::vector<unsigned char> digest = TestPki::HostPassphrase(password);
    return {password, std::string(digest.begin(), digest.end()), Hex(digest, "0123456789abcdef"),
            Hex(digest, "0123456789ABCDEF")};
}

// Every file below folder, recursively, by path.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) paths.insert(entry.path().string());
    return paths;
}

// Changes the current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

class PasswordLeak : public KeyDriveTest {};

TEST_F(PasswordLeak, PasswordAppearsInNoOutputAndNoFile) {
    const Signer signer = MakeSigner();
    PutContainer(
        TestContainers::kPrimaryName,
        TestContainers::EncryptedContainer(
            TestContainers::KeyNode(signer.certificatePem,
                                    TestPki::PrivateKeyPem(TestPki::SharedKey(TestPki::KeyType::EcP256),
                                                           TestPki::KeyProtection::HostPassphrase, kRightCanary)),
            kSerial + kRightCanary));

    // The host works in its own folder; a copy of it in a fresh folder shows
    // everything it might leave there.
    const TempDir programFolder, startFolder;
    const std::string host = programFolder / "drivesign-host";
    std::filesystem::copy_file(DRIVESIGN_HOST_BINARY, host);
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
    const std::set<std::string> programFiles = Listing(programFolder.Path());
    const std::set<std::string> driveFiles = Listing(stick);

    std::vector<std::string> traces;
    for (const std::string& password : {kRightCanary, kWrongCanary}) {
        for (const std::string& trace : Traces(password)) traces.push_back(trace);
    }
    {
        const CurrentDirectory start(startFolder.Path());
        for (const std::string& password : {kRightCanary, kWrongCanary}) {
            for (const char* command : {"version", "state", "info", "sign"}) {
                SCOPED_TRACE(password + " " + command);
                const ProgramRun run = RunProgram({host}, Frame(RequestJson(command, "7", password, "")));
                EXPECT_EQ(run.exitStatus, 1);
                EXPECT_EQ(run.errors, "");
                const std::string reply = Unframe(run.output);
                EXPECT_NE(ReplyCode(reply), "err_no_struct") << reply;
                for (const std::string& trace : traces) EXPECT_EQ(reply.find(trace), std::string::npos) << reply;
            }
        }
    }

    EXPECT_EQ(Listing(programFolder.Path()), programFiles);
    EXPECT_EQ(Listing(stick), driveFiles);
    EXPECT_TRUE(Listing(startFolder.Path()).empty());
    for (const std::string& path : Listing(stick)) {
        if (!std::filesystem::is_regular_file(path)) continue;
        const std::string content = ReadFile(path);
        for (const std::string& trace : traces) EXPECT_EQ(content.find(trace), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace Hardening
