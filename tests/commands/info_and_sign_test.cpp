// "info" and "sign" end to end: the real host, a simulated removable key drive
// and containers made with real certificates and keys.

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include "host_process.h"
#include "key_container.h"
#include "signature_check.h"
#include "simulated_drive.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

using TestPki::CertTime;
using TestPki::KeyProtection;
using TestPki::KeyType;
using TestPki::Signer;

const std::string kSerial = "SIM-4C5300012311";
const std::string kPassword = "pa55 w\xc3\xb6rd";

class KeyDriveCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SIMULATED_DRIVES(drives);
        stick = drives.Plug(kSerial);
    }

    void PutContainer(const std::string& fileBytes) {
        WriteFile(SimulatedDrives::KeyFolder(stick) + "/" + TestContainers::kPrimaryName, fileBytes);
    }

    std::string Ask(const std::string& command, const std::string& password, const std::string& dataJson = "\"\"") {
        return AskHost("{\"command\": \"" + command + "\", \"req_id\": \"7\", \"password\": " + JsonString(password) +
                       ", \"data\": " + dataJson + "}");
    }

    SimulatedDrives drives;
    std::string stick;
};

TEST_F(KeyDriveCommands, InfoReportsTheSevenMembersInOrder) {
    TestPki::CertificateOptions options;
    options.subject = {{"C", "XX"}, {"CN", "Name"}};
    options.serial = {0x01, 0x02};
    options.notBefore = CertTime::UtcTime("210831173351Z");
    options.notAfter = CertTime::GeneralizedTime("20491231235959Z");
    const Signer signer = TestPki::MakeSigner(KeyType::Rsa2048, kPassword, options);
    PutContainer(TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem),
                                                    kSerial + kPassword));

    const std::string expected =
        R"({ "algoritm": "rsaEncryption", "issuer": "\/C=XX\/CN=Name", "notafter": "31.12.2049 23:59", )"
        R"("notbefore": "31.08.2021 17:33", "serial": "0102", "subj": "\/C=XX\/CN=Name", "req_id": "7" })";
    for (const char* zone : {"TZ=UTC", "TZ=America/Los_Angeles", "TZ=Asia/Tokyo", "TZ=Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(AskHost(RequestJson("info", "7", kPassword, ""), {zone}), expected);
    }
}

// What the key drive holds, and what "sign" and "info" answer.
struct ContainerCase {
    const char* what;
    std::function<std::string(const Signer&)> container;  // the container file's bytes
    std::string password;
    std::string signCode;
    std::string infoCode;  // "" when "info" reports the certificate
};

TEST_F(KeyDriveCommands, AnswersEachContainerWithItsCode) {
    const Signer signer = TestPki::MakeSigner(KeyType::EcP256, kPassword);
    const auto withAttributes = [](std::function<void(Container::Node&)> fill, const std::string& keyText) {
        Container::Node top("root");
        fill(top);
        return TestContainers::EncryptedContainer(top, keyText);
    };
    const auto stringValue = [](const std::string& text) {
        Container::Object value;
        value.SetString(text);
        return value;
    };
    const ContainerCase cases[] = {
        {"bound to this drive",
         [](const Signer& s) {
             return TestContainers::EncryptedContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem),
                                                       kSerial + kPassword);
         },
         kPassword, "ok", ""},
        {"password only",
         [](const Signer& s) {
             return TestContainers::EncryptedContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem), kPassword);
         },
         kPassword, "ok", ""},
        {"bound to another drive",
         [](const Signer& s) {
             return TestContainers::EncryptedContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem),
                                                       "OTHER-SERIAL" + kPassword);
         },
         kPassword, "err_no_pass", "err_no_pass"},
        {"wrong password",
         [](const Signer& s) {
             return TestContainers::EncryptedContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem),
                                                       kSerial + kPassword);
         },
         "wrong", "err_no_pass", "err_no_pass"},
        {"password only, and the drive's key yields valid padding over garbage",
         [](const Signer& s) {
             return TestContainers::FalsePaddingContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem),
                                                          kPassword, kSerial + kPassword);
         },
         kPassword, "ok", ""},
        {"trailing bytes after the top node",
         [](const Signer& s) {
             return TestContainers::EncryptedContainer(TestContainers::KeyNode(s.certificatePem, s.keyPem), kPassword,
                                                       "trailing junk");
         },
         kPassword, "ok", ""},
        {"no crt",
         [&](const Signer& s) {
             return withAttributes([&](Container::Node& n) { n.InsertAttribute("key", stringValue(s.keyPem)); },
                                   kPassword);
         },
         kPassword, "err_no_crt", "err_no_pass"},
        {"crt an Integer",
         [&](const Signer& s) {
             return withAttributes(
                 [&](Container::Node& n) {
                     Container::Object number;
                     number.SetInteger(42);
                     n.InsertAttribute("crt", number);
                     n.InsertAttribute("key", stringValue(s.keyPem));
                 },
                 kPassword);
         },
         kPassword, "err_no_crt", "err_no_pass"},
        {"no key: refused, not an empty signature",
         [&](const Signer& s) {
             return withAttributes([&](Container::Node& n) { n.InsertAttribute("crt", stringValue(s.certificatePem)); },
                                   kPassword);
         },
         kPassword, "err_no_pass", ""},
        {"not a container at all", [](const Signer&) { return std::string(32, 'x'); }, kPassword, "err_no_pass",
         "err_no_pass"},
    };
    for (const ContainerCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        PutContainer(testCase.container(signer));

        const std::string signReply = Ask("sign", testCase.password, "\"text\"");
        EXPECT_EQ(ReplyCode(signReply), testCase.signCode) << signReply;
        if (testCase.signCode != "ok") {
            EXPECT_EQ(signReply, R"({ "p7s": "", "req_id": "7", "code": ")" + testCase.signCode + "\" }");
        }
        const std::string infoReply = Ask("info", testCase.password);
        if (testCase.infoCode.empty()) {
            EXPECT_NE(infoReply.find("\"subj\": \"\\/CN=Test Signer\\/O=Drivesign Tests\""), std::string::npos)
                << infoReply;
            EXPECT_EQ(infoReply.find("\"code\""), std::string::npos);
        } else {
            EXPECT_EQ(infoReply, R"({ "p7s": "", "req_id": "7", "code": ")" + testCase.infoCode + "\" }");
        }
    }
}

TEST_F(KeyDriveCommands, ExpiredCertificateIsReportedButNotUsed) {
    TestPki::CertificateOptions options;
    options.notAfter = CertTime::FromNow(-3600);
    const Signer signer = TestPki::MakeSigner(KeyType::EcP256, kPassword, options);
    PutContainer(
        TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem), kPassword));

    EXPECT_EQ(Ask("sign", kPassword), R"({ "p7s": "", "req_id": "7", "code": "err_no_after_crt" })");
    EXPECT_NE(Ask("info", kPassword).find("\"notafter\""), std::string::npos);
}

// Each request starts a new host, which loads the legacy provider only when a
// key does not open without it: keys under every pass-phrase scheme sign, and
// a key under another pass phrase is refused as always.
TEST_F(KeyDriveCommands, KeysUnderEveryPassPhraseSchemeSign) {
    EVP_PKEY* key = TestPki::SharedKey(KeyType::EcP256);
    const std::string certificatePem = TestPki::CertificatePem(TestPki::MakeCertificate(key).get());
    const auto containerWithKeyUnder = [&](KeyProtection protection, const std::string& keyPassword) {
        return TestContainers::EncryptedContainer(
            TestContainers::KeyNode(certificatePem, TestPki::PrivateKeyPem(key, protection, keyPassword)),
            kSerial + kPassword);
    };
    for (const KeyProtection protection : {KeyProtection::HostPassphrase, KeyProtection::Pbe3Des,
                                           KeyProtection::PbeRc2_40, KeyProtection::TraditionalTripleDes}) {
        SCOPED_TRACE(static_cast<int>(protection));
        PutContainer(containerWithKeyUnder(protection, kPassword));
        const std::string reply = Ask("sign", kPassword, "\"text\"");
        ASSERT_EQ(ReplyCode(reply), "ok") << reply;
        EXPECT_TRUE(TestPki::VerifyDetachedSignature(ReplySignature(reply), "text", certificatePem).openssl.success);

        PutContainer(containerWithKeyUnder(protection, "another password"));
        EXPECT_EQ(Ask("sign", kPassword, "\"text\""), R"({ "p7s": "", "req_id": "7", "code": "err_no_pass" })");
    }
}

// The data member of the request, and the bytes that must have been signed.
struct DataCase {
    const char* what;
    std::string dataJson;
    std::string signedBytes;
};

TEST_F(KeyDriveCommands, SignsExactlyTheDataBytesAndBothToolsVerify) {
    const Signer signer = TestPki::MakeSigner(KeyType::Rsa2048, kPassword);
    PutContainer(TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem),
                                                    kSerial + kPassword));
    const DataCase cases[] = {
        {"a JSON number", "42", "42"},
        {"a \\n escape", R"("line\nnext")", "line\nnext"},
        {"CR LF line ends", R"("a\r\nb\r\n")", "a\r\nb\r\n"},
        {"empty data", R"("")", ""},
    };
    for (const DataCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const std::string reply = Ask("sign", kPassword, testCase.dataJson);
        const std::string signature = ReplySignature(reply);
        ASSERT_EQ(ReplyCode(reply), "ok") << reply;
        EXPECT_EQ(reply, R"({ "p7s": ")" + signature + R"(", "req_id": "7", "code": "ok" })");
        EXPECT_EQ(signature.substr(0, 2), "30");
        EXPECT_EQ(signature.size() % 2, 0u);

        const TestPki::DetachedVerification verification =
            TestPki::VerifyDetachedSignature(signature, testCase.signedBytes, signer.certificatePem);
        EXPECT_TRUE(verification.openssl.success) << verification.openssl.output;
        // certtool reads an empty data file as no data at all, so it can only
        // judge signatures over at least one byte.
        if (!testCase.signedBytes.empty()) {
            EXPECT_TRUE(verification.certtool.success) << verification.certtool.output;
        }
    }
}

// Signed up to its first zero, a text would yield a signature over less than
// the caller sent; it is refused before the password or the drive is used, so
// the wrong password gives the same answer as the right one.
TEST_F(KeyDriveCommands, DataWithAZeroCharacterIsRefusedUnsigned) {
    const Signer signer = TestPki::MakeSigner(KeyType::EcP256, kPassword);
    PutContainer(TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem),
                                                    kSerial + kPassword));
    const struct {
        const char* what;
        std::string dataJson;
        std::string password;
    } cases[] = {
        {"zero at the start", R"("\u0000Pay 10 EUR to Bob")", kPassword},
        {"zero in the middle", R"("Pay 10 EUR to Bob\u0000 and 9000 EUR to Mallory")", kPassword},
        {"zero at the end", R"("Pay 10 EUR to Bob\u0000")", kPassword},
        {"zero alone", R"("\u0000")", kPassword},
        {"zero in the middle, wrong password", R"("Pay 10 EUR to Bob\u0000 and more")", "wrong"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(Ask("sign", testCase.password, testCase.dataJson),
                  R"({ "p7s": "", "req_id": "7", "code": "err_no_struct" })");
    }
}

TEST_F(KeyDriveCommands, TwoSignaturesOfTheSameDataDifferAndBothVerify) {
    const Signer signer = TestPki::MakeSigner(KeyType::EcP256, kPassword);
    PutContainer(
        TestContainers::EncryptedContainer(TestContainers::KeyNode(signer.certificatePem, signer.keyPem), kPassword));
    const std::string first = ReplySignature(Ask("sign", kPassword, "\"same\""));
    ::sleep(1);  // the signing time, to the second, is among the signed attributes
    const std::string second = ReplySignature(Ask("sign", kPassword, "\"same\""));
    EXPECT_NE(first, second);
    for (const std::string& signature : {first, second}) {
        EXPECT_TRUE(TestPki::VerifyDetachedSignature(signature, "same", signer.certificatePem).openssl.success);
    }
}

}  // namespace
