#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "scoped_time_zone.h"
#include "crypto/cert_info.h"
#include "crypto/pkcs7_signer.h"
#include "test_pki.h"

namespace {

using TestPki::CertificateOptions;
using TestPki::CertTime;
using TestPki::KeyType;

// ReadCertInfo on a certificate made from options; also checks that no
// OpenSSL error is left behind for later calls.
Crypto::CertInfo InfoOf(const std::string& certificatePem) {
    const std::optional<Crypto::CertInfo> info = Crypto::ReadCertInfo(certificatePem.c_str());
    EXPECT_TRUE(info.has_value());
    EXPECT_EQ(ERR_peek_error(), 0u) << "OpenSSL error queue not empty";
    return info.value_or(Crypto::CertInfo{});
}

Crypto::CertInfo InfoOf(KeyType keyType, const CertificateOptions& options) {
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(TestPki::SharedKey(keyType), options);
    return InfoOf(TestPki::CertificatePem(certificate.get()));
}

class ReadCertInfoTest : public ::testing::TestWithParam<KeyType> {};

TEST_P(ReadCertInfoTest, ReportsEveryField) {
    CertificateOptions options;
    options.subject = {{"CN", "Test Signer"}, {"O", "Drivesign Tests"}, {"C", "DE"}};
    options.issuer = {{"CN", "Test Issuer"}};
    options.serial = {0x0A, 0xBC};
    options.notBefore = CertTime::UtcTime("210131173351Z");
    options.notAfter = CertTime::GeneralizedTime("20691231235959Z");

    const Crypto::CertInfo info = InfoOf(GetParam(), options);

    EXPECT_EQ(info.subject, "/CN=Test Signer/O=Drivesign Tests/C=DE");
    EXPECT_EQ(info.issuer, "/CN=Test Issuer");
    EXPECT_EQ(info.serial, "0ABC");
    EXPECT_EQ(info.algorithm, GetParam() == KeyType::Rsa2048 ? "rsaEncryption" : "id-ecPublicKey");
    EXPECT_EQ(info.notBefore, "31.01.2021 17:33");
    EXPECT_EQ(info.notAfter, "31.12.2069 23:59");
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, ReadCertInfoTest, ::testing::Values(KeyType::Rsa2048, KeyType::EcP256),
                         [](const ::testing::TestParamInfo<KeyType>& key) { return TestPki::KeyTypeName(key.param); });

TEST(ReadCertInfo, SerialAsUpperCaseHex) {
    struct SerialCase {
        std::vector<unsigned char> serial;
        std::string expected;
    };
    std::vector<unsigned char> twentyBytes = {0x7F};
    for (unsigned char byte = 1; twentyBytes.size() < 20; ++byte) twentyBytes.push_back(byte);
    const SerialCase cases[] = {
        {{0x01}, "01"},
        {twentyBytes, "7F0102030405060708090A0B0C0D0E0F10111213"},
        {{0xAB, 0xCD, 0xEF}, "ABCDEF"},
    };
    for (const SerialCase& row : cases) {
        SCOPED_TRACE(row.expected);
        CertificateOptions options;
        options.serial = row.serial;
        EXPECT_EQ(InfoOf(KeyType::EcP256, options).serial, row.expected);
    }
}

TEST(ReadCertInfo, NonAsciiSubjectBytesAreEscaped) {
    CertificateOptions options;
    options.subject = {{"CN", "M\xC3\xBCller \xE2\x9C\x93"}};
    EXPECT_EQ(InfoOf(KeyType::EcP256, options).subject, "/CN=M\\xC3\\xBCller \\xE2\\x9C\\x93");
}

TEST(ReadCertInfo, LongSubjectIsShortenedToWholeEntriesWithin1023Characters) {
    CertificateOptions options;
    options.subject.clear();
    std::string fullText;
    std::string expected;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string value = std::string(1, letter) + std::string(49, 'x');
        options.subject.push_back({"OU", value});
        fullText += "/OU=" + value;
        if (fullText.size() <= 1023) expected = fullText;
    }
    ASSERT_GT(fullText.size(), 1023u);

    const Crypto::CertInfo info = InfoOf(KeyType::EcP256, options);
    EXPECT_EQ(info.subject, expected);
    EXPECT_EQ(info.issuer, expected);
}

TEST(ReadCertInfo, TrustedCertificateFormIsRead) {
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(TestPki::SharedKey(KeyType::EcP256));
    const Crypto::Owned<BIO> pem(BIO_new(BIO_s_mem()));
    ASSERT_EQ(PEM_write_bio_X509_AUX(pem.get(), certificate.get()), 1);
    BUF_MEM* text = nullptr;
    BIO_get_mem_ptr(pem.get(), &text);
    const std::string trustedPem(text->data, text->length);
    ASSERT_NE(trustedPem.find("BEGIN TRUSTED CERTIFICATE"), std::string::npos);

    EXPECT_EQ(InfoOf(trustedPem).subject, "/CN=Test Signer/O=Drivesign Tests");
}

// Validity dates show the certificate's own UTC digits, whatever the
// process time zone and whether or not daylight-saving time is in effect.
TEST(ReadCertInfo, DatesShowTheCertificateDigitsInEveryTimeZone) {
    struct DateCase {
        CertTime time;
        std::string expected;
    };
    const DateCase cases[] = {
        {CertTime::UtcTime("210831173351Z"), "31.08.2021 17:33"},
        {CertTime::UtcTime("210731173351Z"), "31.07.2021 17:33"},  // summer time in Berlin and Los Angeles
        {CertTime::UtcTime("491231235959Z"), "31.12.2049 23:59"},
        {CertTime::UtcTime("500101000000Z"), "01.01.2050 00:00"},  // UTCTime 50 is 2050
        {CertTime::GeneralizedTime("21000101000000.5+0300"), "01.01.2100 00:00"},
        {CertTime::UtcTime("2108311733Z"), Crypto::kUnreadableDate},              // no seconds
        {CertTime::UtcTime("21O831173351Z"), Crypto::kUnreadableDate},            // letter O
        {CertTime::GeneralizedTime("09500101000000Z"), Crypto::kUnreadableDate},  // year without four digits
    };
    for (const char* zone : kTestTimeZones) {
        const ScopedTimeZone scopedZone(zone);
        if (std::string(zone) != "UTC") {
            ASSERT_NE(ScopedTimeZone::CurrentUtcOffset(), 0) << zone << " data missing";
        }
        for (const DateCase& row : cases) {
            SCOPED_TRACE(std::string(zone) + " " + row.time.text);
            CertificateOptions options;
            options.notBefore = row.time;
            options.notAfter = row.time;
            const Crypto::CertInfo info = InfoOf(KeyType::EcP256, options);
            EXPECT_EQ(info.notBefore, row.expected);
            EXPECT_EQ(info.notAfter, row.expected);
        }
    }
}

// Texts without a readable certificate are refused alike by signing and by
// the certificate report; a report leaves its earlier fields alone.
TEST(UnreadableCertificateText, IsRefusedBySigningAndReport) {
    EVP_PKEY* key = TestPki::SharedKey(KeyType::EcP256);
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(key);
    const std::string goodPem = TestPki::CertificatePem(certificate.get());
    const std::string keyPem = TestPki::PrivateKeyPem(key, TestPki::KeyProtection::Unencrypted, "");
    const std::string beginLine = "-----BEGIN CERTIFICATE-----\n";

    struct TextCase {
        const char* description;
        std::string text;
    };
    const TextCase cases[] = {
        {"empty text", ""},
        {"plain words", "not a certificate"},
        {"a private key instead", keyPem},
        {"cut in the middle", goodPem.substr(0, goodPem.size() / 2)},
        {"no end line", goodPem.substr(0, goodPem.find("-----END"))},
        {"damaged base64", beginLine + "!!!!not base64!!!!\n-----END CERTIFICATE-----\n"},
        {"DER inside is not a certificate", beginLine + "MAMCAQE=\n-----END CERTIFICATE-----\n"},
        // Must be refused without asking anyone for a pass phrase.
        {"encrypted PEM block",
         beginLine + "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n" +
             goodPem.substr(beginLine.size())},
    };
    for (const TextCase& row : cases) {
        SCOPED_TRACE(row.description);
        EXPECT_FALSE(Crypto::ReadCertInfo(row.text.c_str()).has_value());
        EXPECT_EQ(ERR_peek_error(), 0u);

        const Crypto::SignResult signature = Crypto::SignPkcs7(Base::ToSecureBytes(keyPem), {}, row.text.c_str(), "42");
        EXPECT_EQ(signature, Crypto::SignResult(Crypto::SignFailure::CertificateUnreadable));
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

}  // namespace
