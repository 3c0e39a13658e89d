// The real host finding a simulated removable key drive.

#include <gtest/gtest.h>

#include <filesystem>

#include "host_process.h"
#include "key_container.h"
#include "simulated_drive.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

using TestContainers::kPrimaryName;

// Each request carries req_id "7" and empty data; the password defaults to empty.
std::string Ask(const std::string& command, const std::string& password = "") {
    return AskHost(RequestJson(command, "7", password, ""));
}

TEST(SimulatedDrive, StateSeesTheKeyDriveOnlyWhileItIsThere) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);

    // Before any drive is plugged, the host finds no storage.
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");

    const std::string stick = drives.Plug("SIM-0001");
    // A plugged drive alone is not enough: its key folder must hold a file under the primary
    // container name.
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })")
        << "a drive without a container is no key drive";

    // Any contents count, even bytes that are no container, because state only looks for the file.
    WriteFile(SimulatedDrives::KeyFolder(stick) + "/" + kPrimaryName, "not even ciphertext");
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "ok" })");
    EXPECT_EQ(Ask("state", "wrong password"), R"({ "p7s": "", "req_id": "7", "code": "ok" })")
        << "state never opens the container";

    // Once the stick is unplugged, state answers err_no_storage again.
    drives.Unplug(stick);
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");
}

TEST(SimulatedDrive, InfoAndSignWithoutKeyDriveAnswerNoStorage) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    // Without a key drive, info and sign both fail with err_no_storage, here with an empty
    // password.
    for (const char* command : {"info", "sign"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Ask(command), R"({ "p7s": "", "req_id": "7", "code": "err_no_storage" })");
    }
}

TEST(SimulatedDrive, VersionAnswersWithOrWithoutKeyDrive) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const std::string versionReply = R"({ "p7s": "1.01", "req_id": "7", "code": "ok" })";
    // version answers the same before a drive with a container is plugged and after.
    EXPECT_EQ(Ask("version"), versionReply);
    WriteFile(SimulatedDrives::KeyFolder(drives.Plug("SIM-0002")) + "/" + kPrimaryName, "x");
    EXPECT_EQ(Ask("version"), versionReply);
}

// A container bound to serial and password, with a certificate for the
// subject "CN=Mounted Stick".
std::string BoundKeyContainer(const std::string& serial, const std::string& password) {
    // The container's key text is the serial followed by the password, and the private key is
    // protected by the host's pass phrase for that password, so it opens only on a drive reporting
    // that serial.
    EVP_PKEY* key = TestPki::SharedKey(TestPki::KeyType::EcP256);
    TestPki::CertificateOptions options;
    options.subject = {{"CN", "Mounted Stick"}};
    return TestContainers::EncryptedContainer(
        TestContainers::KeyNode(TestPki::CertificatePem(TestPki::MakeCertificate(key, options).get()),
                                TestPki::PrivateKeyPem(key, TestPki::KeyProtection::HostPassphrase, password)),
        serial + password);
}

// The stick is found however it is mounted, and its container bound to the
// stick's own serial opens: the removable check and the serial both reach
// the stick's disk.
TEST(SimulatedDrive, FindsTheStickBehindEachKindOfMount) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    const std::string password = "mount pass";
    const struct {
        const char* what;
        SimulatedDrives::Mounting mounting;
    } cases[] = {
        {"from the partition", SimulatedDrives::Mounting::Partition},
        {"unlocked encrypted stick: device mapper", SimulatedDrives::Mounting::DeviceMapper},
        {"FUSE run by a user: anonymous number, partition as the source", SimulatedDrives::Mounting::SourceNode},
    };
    // The same serial is plugged and then unplugged within each iteration, so every mounting kind
    // starts without a key drive.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const std::string stick = drives.Plug("SIM-MOUNT-0001", testCase.mounting);
        WriteFile(SimulatedDrives::KeyFolder(stick) + "/" + kPrimaryName,
                  BoundKeyContainer("SIM-MOUNT-0001", password));
        EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "ok" })");
        // info answers only once the container opens; the subject comes back in slash form, the
        // slash escaped as \/ in the JSON text.
        EXPECT_NE(Ask("info", password).find(R"("subj": "\/CN=Mounted Stick")"), std::string::npos);
        drives.Unplug(stick);
    }
}

TEST(SimulatedDrive, FindsTheKeyDriveOnARealNtfsFuseMount) {
    SimulatedDrives drives;
    SKIP_WITHOUT_SIMULATED_DRIVES(drives);
    std::string why;
    // PlugNtfs returns an empty path, with the reason in why, when NTFS cannot be mounted through
    // FUSE here.
    const std::string stick = drives.PlugNtfs("SIM-NTFS-0001", why);
    if (stick.empty()) {
        SKIP_OR_FAIL_UNDER_CI("no NTFS file system through FUSE here: " + why);
    }
    // mountinfo must list the stick's mount point as read-write and a mount of type fuseblk.
    EXPECT_NE(ReadFile("/proc/self/mountinfo").find(" " + stick + " rw"), std::string::npos);
    EXPECT_NE(ReadFile("/proc/self/mountinfo").find(" - fuseblk "), std::string::npos);

    const std::string password = "ntfs pass";
    WriteFile(SimulatedDrives::KeyFolder(stick) + "/" + kPrimaryName, BoundKeyContainer("SIM-NTFS-0001", password));
    bool keyFolderListed = false;
    // The listing confirms NTFS stores the key folder under the name "..." that the host looks
    // for.
    for (const auto& entry : std::filesystem::directory_iterator(stick)) {
        keyFolderListed = keyFolderListed || entry.path().filename() == "...";
    }
    EXPECT_TRUE(keyFolderListed) << "NTFS keeps the folder name ... as it is";
    EXPECT_EQ(Ask("state"), R"({ "p7s": "", "req_id": "7", "code": "ok" })");
    EXPECT_NE(Ask("info", password).find(R"("subj": "\/CN=Mounted Stick")"), std::string::npos);
}

}  // namespace
