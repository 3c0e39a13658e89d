// Key drives prepared by an attacker: whatever the key folder holds, the real
// host answers with the right code, promptly, exit status 1, nothing on
// standard error.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "keydrive/container_file.h"
#include "keydrive/key_drive.h"
#include "keydrive/storage.h"
#include "host/result_code.h"
#include "key_container.h"
#include "key_drive_fixture.h"
#include "platform/mounted_drives.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

using TestContainers::kPrimaryName;
using TestContainers::kSecondaryName;

const std::string kUnreadableDate = "--.--.---- --:--";

// Little builders of the container plaintext format.
std::string Int32Le(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

std::string Counted(const std::string& bytes) { return Int32Le(static_cast<std::int32_t>(bytes.size())) + bytes; }

std::string StringAttribute(const std::string& name, const std::string& text) {
    return Counted(name) + '\x01' + Counted(text);
}

// A top node "root" with the signer's "crt" and "key", followed by its child count.
std::string KeyTopNode(const Signer& signer, std::int32_t childCount) {
    return Counted("root") + Int32Le(2) + StringAttribute("crt", signer.certificatePem) +
           StringAttribute("key", signer.keyPem) + Int32Le(childCount);
}

// A valid key node whose single child starts a chain of levels nodes, each
// the only child of the one before: far deeper than any reader should
// recurse, yet only a few MiB.
std::string DeeplyNestedPlaintext(const Signer& signer, int levels) {
    std::string plaintext = KeyTopNode(signer, 1);
    const std::string link = Counted("n") + Int32Le(0) + Int32Le(1);
    plaintext.reserve(plaintext.size() + link.size() * static_cast<std::size_t>(levels));
    for (int level = 1; level < levels; ++level) plaintext += link;
    return plaintext + Counted("n") + Int32Le(0) + Int32Le(0);
}

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

struct UnopenableCase {
    const char* what;
    std::string (*file)(const Signer& signer);
};

// Container files that are present (so "state" answers "ok") but never open:
// "info" and "sign" both answer "err_no_pass".
const UnopenableCase kUnopenableContainers[] = {
    {"empty file", [](const Signer&) { return std::string(); }},
    {"17 bytes", [](const Signer&) { return std::string(17, '\x5A'); }},
    {"one byte over the load bound",
     [](const Signer& signer) {
         std::string file = BoundContainer(signer.certificatePem, signer.keyPem);
         file.resize(Container::kMaxContainerFileBytes + 1, '\0');
         return file;
     }},
    {"plaintext nested 200000 levels deep",
     [](const Signer& signer) { return BoundCiphertext(DeeplyNestedPlaintext(signer, 200000)); }},
    {"plaintext announcing 2^31-1 attributes",
     [](const Signer& signer) {
         return BoundCiphertext(Counted("root") + Int32Le(kMaxCount) + StringAttribute("crt", signer.certificatePem));
     }},
    {"plaintext announcing 2^31-1 children",
     [](const Signer& signer) { return BoundCiphertext(KeyTopNode(signer, kMaxCount) + Counted("n")); }},
    {"plaintext with a string of 2^31-1 bytes",
     [](const Signer&) {
         return BoundCiphertext(Counted("root") + Int32Le(1) + Counted("crt") + '\x01' + Int32Le(kMaxCount));
     }},
    {"plaintext with a negative string length", [](const Signer&) { return BoundCiphertext(Int32Le(-5) + "root"); }},
};

class HostileKeyDrive : public KeyDriveTest {};

TEST_F(HostileKeyDrive, ContainersThatNeverOpenAnswerWrongPassword) {
    const Signer signer = MakeSigner();
    for (const UnopenableCase& testCase : kUnopenableContainers) {
        SCOPED_TRACE(testCase.what);
        PutContainer(kPrimaryName, testCase.file(signer));
        EXPECT_EQ(Ask("state"), CodeReply("ok")) << "the file is present";
        EXPECT_EQ(Ask("info"), CodeReply("err_no_pass"));
        EXPECT_EQ(Ask("sign"), CodeReply("err_no_pass"));
    }
}

struct NotAFileCase {
    const char* what;
    void (*plant)(const std::string& path);
};

// Things under a container name that are not regular files: none makes a key
// drive, and none may block the host (a FIFO without a writer would block a
// plain open for reading; /dev/zero never ends).
const NotAFileCase kNotAFile[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"directory", [](const std::string& path) { MakeDirectories(path); }},
    {"symbolic link to itself", [](const std::string& path) { ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0); }},
    {"dangling symbolic link",
     [](const std::string& path) { ASSERT_EQ(::symlink("/nonexistent/x", path.c_str()), 0); }},
    {"symbolic link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
};

TEST_F(HostileKeyDrive, NonFilesUnderContainerNamesAreNoKeyDrive) {
    for (const NotAFileCase& testCase : kNotAFile) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove_all(KeyFolder());
        testCase.plant(KeyFolder() + "/" + kPrimaryName);
        for (const char* command : {"state", "info", "sign"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(Ask(command), CodeReply("err_no_storage"));
        }
    }
}

struct LinkCase {
    const char* what;
    // Plants, on a drive without a key folder, a link (or a mount) that leads
    // to a valid container; elsewhere is a folder off the drive, on a fixed disk.
    void (*plant)(const std::string& keyFolder, const std::string& elsewhere, const std::string& container);
};

// A container reached through a link is no container, wherever the link
// leads: on a fixed disk, or elsewhere on the same drive. The same goes for a
// key folder that is another file system mounted there.
const LinkCase kLinkedContainers[] = {
    {"key folder a symbolic link to a folder on a fixed disk",
     [](const std::string& keyFolder, const std::string& elsewhere, const std::string& container) {
         MakeDirectories(elsewhere + "/keys");
         WriteFile(elsewhere + "/keys/" + kPrimaryName, container);
         ASSERT_EQ(::symlink((elsewhere + "/keys").c_str(), keyFolder.c_str()), 0);
     }},
    {"container name a symbolic link to a file on a fixed disk",
     [](const std::string& keyFolder, const std::string& elsewhere, const std::string& container) {
         MakeDirectories(keyFolder);
         WriteFile(elsewhere + "/container", container);
         ASSERT_EQ(::symlink((elsewhere + "/container").c_str(), (keyFolder + "/" + kPrimaryName).c_str()), 0);
     }},
    {"container name a symbolic link to a file beside it on the drive",
     [](const std::string& keyFolder, const std::string&, const std::string& container) {
         MakeDirectories(keyFolder);
         WriteFile(keyFolder + "/copy", container);
         ASSERT_EQ(::symlink("copy", (keyFolder + "/" + kPrimaryName).c_str()), 0);
     }},
    {"key folder a folder of a fixed disk mounted there",
     [](const std::string& keyFolder, const std::string& elsewhere, const std::string& container) {
         MakeDirectories(keyFolder);
         WriteFile(elsewhere + "/" + kPrimaryName, container);
         ASSERT_EQ(::mount(elsewhere.c_str(), keyFolder.c_str(), nullptr, MS_BIND, nullptr), 0);
     }},
};

TEST_F(HostileKeyDrive, ContainersReachedThroughALinkAreNoKeyDrive) {
    const Signer signer = MakeSigner();
    const std::string container = BoundContainer(signer.certificatePem, signer.keyPem);
    const std::string keyFolder = stick + "/...";
    for (const LinkCase& testCase : kLinkedContainers) {
        SCOPED_TRACE(testCase.what);
        const TempDir fixedDisk;
        std::filesystem::remove_all(keyFolder);
        testCase.plant(keyFolder, fixedDisk.Path(), container);
        for (const char* command : {"state", "info", "sign"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(Ask(command), CodeReply("err_no_storage"));
        }
        ::umount2(keyFolder.c_str(), MNT_DETACH);
        std::filesystem::remove_all(keyFolder);
    }
}

TEST_F(HostileKeyDrive, LinkUnderThePrimaryNameLeavesTheSecondaryInUse) {
    const Signer signer = MakeSigner();
    const std::string container = BoundContainer(signer.certificatePem, signer.keyPem);
    const TempDir fixedDisk;
    WriteFile(fixedDisk / "container", container);
    ASSERT_EQ(::symlink((fixedDisk / "container").c_str(), (KeyFolder() + "/" + kPrimaryName).c_str()), 0);
    PutContainer(kSecondaryName, container);
    EXPECT_EQ(ReplyCode(Ask("sign")), "ok");
}

// A container far over the load bound is refused by its size before any of
// it is read (a slow stick would take seconds): a sparse file of 5 GB.
TEST_F(HostileKeyDrive, HugeContainerIsRefusedUnread) {
    SKIP_WITH_ADDRESS_SANITIZER();
    const std::string container = KeyFolder() + "/" + kPrimaryName;
    WriteFile(container, "");
    std::filesystem::resize_file(container, 5'000'000'000);
    for (const char* command : {"info", "sign"}) {
        SCOPED_TRACE(command);
        const TempDir work;
        const ProgramRun run = RunHost(
            Frame(RequestJson(command, "7", kPassword, "")),
            {"LD_PRELOAD=" READ_COUNTER, "READ_COUNT_PATH=" + container, "READ_COUNT_REPORT=" + work / "reads"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(Unframe(run.output), CodeReply("err_no_pass"));
        // The read() calls and the bytes they returned, of the container file.
        EXPECT_EQ(ReadFile(work / "reads"), "0 0\n");
    }
}

TEST_F(HostileKeyDrive, FifoUnderThePrimaryNameLeavesTheSecondaryInUse) {
    const Signer signer = MakeSigner();
    ASSERT_EQ(::mkfifo((KeyFolder() + "/" + kPrimaryName).c_str(), 0600), 0);
    PutContainer(kSecondaryName, BoundContainer(signer.certificatePem, signer.keyPem));
    EXPECT_EQ(ReplyCode(Ask("sign")), "ok");
}

TEST_F(HostileKeyDrive, UnreadableValidityTimesShowAsPlaceholderAndCountAsExpired) {
    const struct {
        const char* what;
        TestPki::CertTime notBefore;
        TestPki::CertTime notAfter;
    } cases[] = {
        {"UTCTime without seconds", TestPki::CertTime::UtcTime("2101011200Z"),
         TestPki::CertTime::UtcTime("4901011200Z")},
        {"GeneralizedTime of a date only", TestPki::CertTime::GeneralizedTime("20210101Z"),
         TestPki::CertTime::GeneralizedTime("20490101Z")},
        {"UTCTime of four characters", TestPki::CertTime::UtcTime("2101"), TestPki::CertTime::UtcTime("4901")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TestPki::CertificateOptions options;
        options.notBefore = testCase.notBefore;
        options.notAfter = testCase.notAfter;
        const Signer signer = MakeSigner(options);
        PutContainer(kPrimaryName, BoundContainer(signer.certificatePem, signer.keyPem));

        const std::string info = Ask("info");
        EXPECT_NE(info.find(R"("notafter": ")" + kUnreadableDate + "\""), std::string::npos) << info;
        EXPECT_NE(info.find(R"("notbefore": ")" + kUnreadableDate + "\""), std::string::npos) << info;
        EXPECT_EQ(Ask("sign"), CodeReply("err_no_after_crt"));
    }
}

// OpenSSL refuses to decode a name of 1 MiB or more; a shorter one is read,
// and its one-line form keeps only the attributes that fit 1023 characters.
TEST_F(HostileKeyDrive, CertificatesWithHugeSubjects) {
    const struct {
        const char* what;
        std::size_t descriptionBytes;
        bool readable;
    } cases[] = {
        {"subject just under 1 MiB", (1 << 20) - 4096, true},
        {"subject of 1 MiB", 1 << 20, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TestPki::CertificateOptions options;
        options.subject = {{"CN", "Huge"}, {"description", std::string(testCase.descriptionBytes, 'x')}};
        options.issuer = {{"CN", "Issuer"}};
        const Signer signer = MakeSigner(options);
        const std::string container = BoundContainer(signer.certificatePem, signer.keyPem);
        ASSERT_LT(container.size(), Container::kMaxContainerFileBytes) << "the certificate must fit the load bound";
        PutContainer(kPrimaryName, container);

        const std::string info = Ask("info");
        if (!testCase.readable) {
            EXPECT_EQ(info, CodeReply("err_no_pass"));
            EXPECT_EQ(Ask("sign"), CodeReply("Error load certificate"));
            continue;
        }
        // The one-line name stops before the attribute that does not fit 1023 characters.
        EXPECT_NE(info.find(R"("subj": "\/CN=Huge", "req_id": "7" })"), std::string::npos) << info.substr(0, 300);
        EXPECT_EQ(ReplyCode(Ask("sign")), "ok");
    }
}

// A container that disappears after the drive was found (pulled out, or
// removed by another program) fails to load and answers as a wrong password.
TEST(VanishingContainer, LoadAfterRemovalFails) {
    const TempDir driveRoot;
    MakeDirectories(driveRoot / "...");
    const Signer signer = MakeSigner();
    WriteFile(driveRoot / ".../" + kPrimaryName, BoundContainer(signer.certificatePem, signer.keyPem));
    Platform::MountedDrives drives(std::vector<Platform::MountedDrive>{{'D', driveRoot.Path(), ""}});
    const std::optional<Container::KeyDrive> keyDrive = Container::FindKeyDrive(drives);
    ASSERT_TRUE(keyDrive.has_value());

    ASSERT_EQ(std::remove((driveRoot / ".../" + kPrimaryName).c_str()), 0);
    const Container::Storage storage(drives, *keyDrive);
    EXPECT_FALSE(storage.Load(Base::ToSecureBytes(kPassword)).has_value());
    const Container::SignOutcome signature = storage.Sign(Base::ToSecureBytes(kPassword), "data");
    EXPECT_EQ(Host::WireText(Host::SignCode(signature)), std::string("err_no_pass"));
}

}  // namespace
}  // namespace Hardening
