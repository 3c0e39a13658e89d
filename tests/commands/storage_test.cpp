// Loading a container and answering its two questions, at library level where
// the file system can be changed between discovery and load.

#include "container/storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "container/key_drive.h"
#include "key_container.h"
#include "platform/mounted_drives.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

using TestPki::KeyProtection;
using TestPki::KeyType;

const std::string kPassword = "correct horse";

class StorageTest : public ::testing::Test {
protected:
    StorageTest() : drives({{'D', folder.Path(), ""}}) { MakeDirectories(folder / "..."); }

    std::string ContainerFile() const { return folder / ".../" + TestContainers::kPrimaryName; }
    static Container::KeyDrive Path() { return {'D', Container::ContainerName::Primary}; }

    void WriteContainer(const Container::Node& top, const std::string& trailing = "") {
        WriteFile(ContainerFile(), TestContainers::EncryptedContainer(top, kPassword, trailing));
    }

    Container::Node SignerNode() {
        EVP_PKEY* key = TestPki::SharedKey(KeyType::EcP256);
        return TestContainers::KeyNode(TestPki::CertificatePem(TestPki::MakeCertificate(key).get()),
                                       TestPki::PrivateKeyPem(key, KeyProtection::HostPassphrase, kPassword));
    }

    TempDir folder;
    Platform::MountedDrives drives;
};

TEST_F(StorageTest, ContainerRemovedBetweenDiscoveryAndLoadIsAWrongPassword) {
    WriteContainer(SignerNode());
    ASSERT_TRUE(Container::FindKeyDrive(drives));
    ASSERT_EQ(::unlink(ContainerFile().c_str()), 0);

    Container::Storage storage(drives);
    const Sign::ResultText result = storage.Sign(Path(), Platform::ToSecureBytes(kPassword), "data");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "err_no_pass");
    std::string certificate = "untouched";
    EXPECT_FALSE(Container::Storage(drives).ReadCertificate(Path(), Platform::ToSecureBytes(kPassword), certificate));
    EXPECT_EQ(certificate, "untouched");
}

TEST_F(StorageTest, FailedLoadLeavesTheTargetAsItWas) {
    WriteContainer(SignerNode());
    Container::Storage storage(drives);
    Container::Node target("before");
    EXPECT_FALSE(storage.Load(Path(), Platform::ToSecureBytes("wrong"), target));
    EXPECT_EQ(target.Name(), "before");
    EXPECT_TRUE(storage.Load(Path(), Platform::ToSecureBytes(kPassword), target));
    EXPECT_EQ(target.Name(), "root");
    EXPECT_NE(target.FindAttribute("crt"), nullptr);
}

TEST_F(StorageTest, RefusesAFileLargerThanTheBoundUnread) {
    WriteContainer(SignerNode(), std::string(Container::kMaxContainerFileBytes, 'x'));
    Container::Node target("before");
    EXPECT_FALSE(Container::Storage(drives).Load(Path(), Platform::ToSecureBytes(kPassword), target));
}

TEST_F(StorageTest, CertificateQueryTakesAnyTypeSignQueryOnlyAString) {
    Container::Node top("root");
    Container::Object number, key;
    number.SetInteger(5);
    key.SetString("-----BEGIN PRIVATE KEY-----");
    top.InsertAttribute("crt", number);
    top.InsertAttribute("key", key);
    WriteContainer(top);

    std::string certificate;
    EXPECT_TRUE(Container::Storage(drives).ReadCertificate(Path(), Platform::ToSecureBytes(kPassword), certificate));
    EXPECT_EQ(certificate, "5");
    EXPECT_EQ(Container::Storage(drives).Sign(Path(), Platform::ToSecureBytes(kPassword), "data").text, "err_no_crt");
}

}  // namespace
