// Nothing lost: no command changes a byte, a time stamp or the listing of the
// key drive, whether it succeeds or fails.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

// Every entry below root (root included, symbolic links not followed): its
// type and permissions, size, modification and change times in nanoseconds,
// and the bytes of a regular file.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    const auto record = [&entries](const std::filesystem::path& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            entries[path.string()] = "cannot be examined";
            return;
        }
        std::string description = "mode " + std::to_string(status.st_mode) + " size " + std::to_string(status.st_size) +
                                  " mtime " + std::to_string(status.st_mtim.tv_sec) + "." +
                                  std::to_string(status.st_mtim.tv_nsec) + " ctime " +
                                  std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
        if (S_ISREG(status.st_mode)) description += " content " + ReadFile(path.string());
        entries[path.string()] = description;
    };
    record(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) record(entry.path());
    return entries;
}

class UnchangedDrive : public KeyDriveTest {};

TEST_F(UnchangedDrive, NoCommandChangesTheDrive) {
    const Signer signer = MakeSigner();
    TestPki::CertificateOptions expiredOptions;
    expiredOptions.notBefore = TestPki::CertTime::FromNow(-7200);
    expiredOptions.notAfter = TestPki::CertTime::FromNow(-3600);
    const Signer expired = MakeSigner(expiredOptions);
    const std::string good = BoundContainer(signer.certificatePem, signer.keyPem);

    const struct {
        const char* what;
        std::string primary;  // the primary container's bytes
        std::string password;
        std::string command;
        std::string code;  // "" for the "info" reply that reports the certificate
    } cases[] = {
        {"state", good, kPassword, "state", "ok"},
        {"info", good, kPassword, "info", ""},
        {"sign", good, kPassword, "sign", "ok"},
        {"info, wrong password", good, "wrong", "info", "err_no_pass"},
        {"sign, wrong password", good, "wrong", "sign", "err_no_pass"},
        {"sign, expired certificate", BoundContainer(expired.certificatePem, expired.keyPem), kPassword, "sign",
         "err_no_after_crt"},
        {"sign, damaged container", good.substr(0, 17), kPassword, "sign", "err_no_pass"},
        {"version", good, kPassword, "version", "ok"},
    };
    // Beside the container: a second container, a document and a folder.
    PutContainer(kSecondaryName, TestContainers::EncryptedContainer(
                                     TestContainers::KeyNode(signer.certificatePem, signer.keyPem), kPassword));
    WriteFile(stick + "/contract.pdf", "%PDF-1.7 contract");
    MakeDirectories(stick + "/scans/2024");
    WriteFile(stick + "/scans/2024/page1.png", std::string("\x89PNG\r\n\x1a\n", 8));

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        PutContainer(kPrimaryName, testCase.primary);
        const std::map<std::string, std::string> before = Snapshot(stick);
        const std::string reply = Ask(testCase.command, testCase.password);
        EXPECT_EQ(ReplyCode(reply), testCase.code) << reply;
        EXPECT_EQ(Snapshot(stick), before);
    }
}

}  // namespace
}  // namespace Hardening
