// Loading a container and answering its two questions, at library level where
// the file system can be changed between discovery and load.

#include "keydrive/container_file.h"
#include "keydrive/storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "keydrive/key_drive.h"
#include "host/result_code.h"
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
    Container::Storage Storage() { return Container::Storage(drives, {'D', Container::ContainerName::Primary}); }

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

    const Container::SignOutcome outcome = Storage().Sign(Base::ToSecureBytes(kPassword), "data");
    EXPECT_EQ(Host::WireText(Host::SignCode(outcome)), std::string("err_no_pass"));
    EXPECT_FALSE(Storage().ReadCertificate(Base::ToSecureBytes(kPassword)).has_value());
}

TEST_F(StorageTest, LoadGivesTheTopNodeOnlyUnderTheRightPassword) {
    WriteContainer(SignerNode());
    EXPECT_FALSE(Storage().Load(Base::ToSecureBytes("wrong")).has_value());
    const std::optional<Container::Node> top = Storage().Load(Base::ToSecureBytes(kPassword));
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->Name(), "root");
    EXPECT_NE(top->FindAttribute("crt"), nullptr);
}

TEST_F(StorageTest, RefusesAFileLargerThanTheBoundUnread) {
    WriteContainer(SignerNode(), std::string(Container::kMaxContainerFileBytes, 'x'));
    EXPECT_FALSE(Storage().Load(Base::ToSecureBytes(kPassword)).has_value());
}

TEST_F(StorageTest, CertificateQueryTakesAnyTypeSignQueryOnlyAString) {
    Container::Node top("root");
    Container::Object number, key;
    number.SetInteger(5);
    key.SetString("-----BEGIN PRIVATE KEY-----");
    top.InsertAttribute("crt", number);
    top.InsertAttribute("key", key);
    WriteContainer(top);

    EXPECT_EQ(Storage().ReadCertificate(Base::ToSecureBytes(kPassword)), std::optional<std::string>("5"));
    EXPECT_EQ(Host::WireText(Host::SignCode(Storage().Sign(Base::ToSecureBytes(kPassword), "data"))),
              std::string("err_no_crt"));
}

}  // namespace
