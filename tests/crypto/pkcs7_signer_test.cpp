#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "scoped_time_zone.h"
#include "crypto/pkcs7_signer.h"
#include "signature_check.h"
#include "test_pki.h"

namespace {

using TestPki::CertificateOptions;
using TestPki::CertTime;
using TestPki::KeyProtection;
using TestPki::KeyType;

constexpr const char* kPassword = "correct horse";
constexpr std::int64_t kDay = 24 * 3600;

// Which outside tools can judge a signature. certtool also checks the
// certificate against the current time and reads an empty data file as no
// data at all, so it cannot take part for a certificate not yet valid or for
// empty data.
enum class Verifiers { OpenSslAndCerttool, OpenSslOnly };

// Checks everything a caller of SignPkcs7 may rely on in a signature: the
// hex form, the structure, and that the outside tools verify it as a
// detached signature over exactly data.
void ExpectValidSignature(const std::string& hex, const std::string& data, const X509* certificate,
                          Verifiers verifiers = Verifiers::OpenSslAndCerttool) {
    ASSERT_FALSE(hex.empty());
    EXPECT_EQ(hex.size() % 2, 0u);
    EXPECT_EQ(hex.rfind("30", 0), 0u) << "DER must start with a SEQUENCE";
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;

    const TestPki::SignedDataShape shape = TestPki::InspectSignedData(TestPki::HexToBytes(hex), certificate);
    EXPECT_TRUE(shape.parsed);
    EXPECT_TRUE(shape.signedData);
    EXPECT_TRUE(shape.detached);
    EXPECT_TRUE(shape.containsSigner);
    EXPECT_EQ(shape.signerCount, 1);
    EXPECT_EQ(shape.digestAlgorithm, "SHA256");
    for (const char* attribute : {"contentType", "signingTime", "messageDigest", "SMIME-CAPS"}) {
        EXPECT_NE(std::find(shape.signedAttributes.begin(), shape.signedAttributes.end(), attribute),
                  shape.signedAttributes.end())
            << "missing signed attribute " << attribute;
    }

    const TestPki::DetachedVerification verification =
        TestPki::VerifyDetachedSignature(hex, data, TestPki::CertificatePem(certificate));
    EXPECT_TRUE(verification.openssl.success) << verification.openssl.output;
    if (verifiers == Verifiers::OpenSslAndCerttool) {
        EXPECT_TRUE(verification.certtool.success) << verification.certtool.output;
    }
}

// Why a signature was refused; nothing when it was made.
std::optional<Crypto::SignFailure> FailureOf(const Crypto::SignResult& result) {
    if (const auto* failure = std::get_if<Crypto::SignFailure>(&result)) return *failure;
    return std::nullopt;
}

// The signature made; empty when it was refused.
std::string SignatureOf(const Crypto::SignResult& result) {
    const std::string* signature = std::get_if<std::string>(&result);
    return signature != nullptr ? *signature : std::string();
}

constexpr Crypto::SignFailure kCertificateExpired = Crypto::SignFailure::CertificateExpired;
constexpr Crypto::SignFailure kKeyLocked = Crypto::SignFailure::KeyLocked;
constexpr Crypto::SignFailure kNotSigned = Crypto::SignFailure::NotSigned;

// The pass phrase a key drive's key is opened under for password.
Base::SecureBytes PassphraseOf(const std::string& password) {
    const std::vector<unsigned char> passphrase = TestPki::HostPassphrase(password);
    return Base::SecureBytes(passphrase.begin(), passphrase.end());
}

// SignPkcs7 through std::string texts, the key opened under the key drive's
// pass phrase for password; also checks that no OpenSSL error is left behind
// for later calls.
Crypto::SignResult SignTexts(const std::string& keyPem, const std::string& certificatePem, const std::string& password,
                             const std::string& data) {
    Crypto::SignResult result =
        Crypto::SignPkcs7(Base::ToSecureBytes(keyPem), PassphraseOf(password), certificatePem.c_str(), data.c_str());
    EXPECT_EQ(ERR_peek_error(), 0u) << "OpenSSL error queue not empty";
    return result;
}

class SignPkcs7Test : public ::testing::TestWithParam<KeyType> {
protected:
    EVP_PKEY* Key() const { return TestPki::SharedKey(GetParam(), 0); }
    EVP_PKEY* OtherKey() const { return TestPki::SharedKey(GetParam(), 1); }

    Crypto::Owned<X509> CertificateValid(CertTime notBefore, CertTime notAfter) const {
        CertificateOptions options;
        options.notBefore = std::move(notBefore);
        options.notAfter = std::move(notAfter);
        return TestPki::MakeCertificate(Key(), options);
    }
};

enum class Validity { Current, Expired, NotYetValid };

struct OutcomeCase {
    const char* description;
    Validity validity;
    bool keyOfOtherCertificate;
    KeyProtection protection;
    std::string keyPassword;                             // the password the key PEM is written under
    std::string password;                                // the password handed to SignPkcs7
    std::optional<Crypto::SignFailure> expectedFailure;  // nothing: signs
};

const OutcomeCase kOutcomeCases[] = {
    {"right password", Validity::Current, false, KeyProtection::HostPassphrase, kPassword, kPassword, std::nullopt},
    {"wrong password", Validity::Current, false, KeyProtection::HostPassphrase, kPassword, "wrong", kKeyLocked},
    {"key under the password itself, not its digest", Validity::Current, false, KeyProtection::RawPassword, kPassword,
     kPassword, kKeyLocked},
    {"unencrypted key signs whatever the password", Validity::Current, false, KeyProtection::Unencrypted, "",
     "anything", std::nullopt},
    {"empty password is hashed like any other", Validity::Current, false, KeyProtection::HostPassphrase, "", "",
     std::nullopt},
    {"empty password against a key of another password", Validity::Current, false, KeyProtection::HostPassphrase,
     kPassword, "", kKeyLocked},
    {"non-ASCII password", Validity::Current, false, KeyProtection::HostPassphrase, "p\xC3\xA4ss \xE2\x9C\x93",
     "p\xC3\xA4ss \xE2\x9C\x93", std::nullopt},
    {"key of another certificate", Validity::Current, true, KeyProtection::HostPassphrase, kPassword, kPassword,
     kNotSigned},
    {"expired certificate, wrong password: expiry is checked first", Validity::Expired, false,
     KeyProtection::HostPassphrase, kPassword, "wrong", kCertificateExpired},
    {"expired certificate, key of another certificate", Validity::Expired, true, KeyProtection::HostPassphrase,
     kPassword, kPassword, kCertificateExpired},
    {"certificate not yet valid still signs", Validity::NotYetValid, false, KeyProtection::HostPassphrase, kPassword,
     kPassword, std::nullopt},
    {"legacy PBE-SHA1-3DES key", Validity::Current, false, KeyProtection::Pbe3Des, kPassword, kPassword, std::nullopt},
    {"legacy PBE-SHA1-RC2-40 key", Validity::Current, false, KeyProtection::PbeRc2_40, kPassword, kPassword,
     std::nullopt},
    {"legacy key, wrong password", Validity::Current, false, KeyProtection::PbeRc2_40, kPassword, "wrong", kKeyLocked},
    {"traditional DES-EDE3 PEM key", Validity::Current, false, KeyProtection::TraditionalTripleDes, kPassword,
     kPassword, std::nullopt},
};

TEST_P(SignPkcs7Test, OutcomeOfEachKeyAndCertificate) {
    for (const OutcomeCase& row : kOutcomeCases) {
        SCOPED_TRACE(row.description);
        Crypto::Owned<X509> certificate = row.validity == Validity::Expired
                                              ? CertificateValid(CertTime::FromNow(-2 * kDay), CertTime::FromNow(-kDay))
                                          : row.validity == Validity::NotYetValid
                                              ? CertificateValid(CertTime::FromNow(kDay), CertTime::FromNow(2 * kDay))
                                              : CertificateValid(CertTime::FromNow(-kDay), CertTime::FromNow(kDay));
        const std::string keyPem =
            TestPki::PrivateKeyPem(row.keyOfOtherCertificate ? OtherKey() : Key(), row.protection, row.keyPassword);

        const Crypto::SignResult result =
            SignTexts(keyPem, TestPki::CertificatePem(certificate.get()), row.password, "42");

        if (!row.expectedFailure) {
            ASSERT_EQ(FailureOf(result), std::nullopt);
            ExpectValidSignature(
                SignatureOf(result), "42", certificate.get(),
                row.validity == Validity::NotYetValid ? Verifiers::OpenSslOnly : Verifiers::OpenSslAndCerttool);
        } else {
            EXPECT_EQ(FailureOf(result), row.expectedFailure);
        }
    }
}

// The key is the first private key of its PEM text, whatever surrounds it;
// a text whose encrypted key block is not a key does not open.
TEST_P(SignPkcs7Test, KeyIsTheFirstPrivateKeyOfItsText) {
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(Key());
    const std::string certificatePem = TestPki::CertificatePem(certificate.get());
    const std::string keyPem = TestPki::PrivateKeyPem(Key(), KeyProtection::HostPassphrase, kPassword);
    const std::string otherKeyPem = TestPki::PrivateKeyPem(OtherKey(), KeyProtection::HostPassphrase, kPassword);
    struct TextCase {
        const char* description;
        std::string keyText;
        std::optional<Crypto::SignFailure> expectedFailure;  // nothing: signs
    };
    const TextCase cases[] = {
        {"words before the key and after it", "my key:\n" + keyPem + "keep it safe\n", std::nullopt},
        {"the key after a certificate", certificatePem + keyPem, std::nullopt},
        {"the key before another key", keyPem + otherKeyPem, std::nullopt},
        {"another key before the key", otherKeyPem + keyPem, kNotSigned},
        {"an encrypted key block holding no key",
         "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMAMCAQA=\n-----END ENCRYPTED PRIVATE KEY-----\n", kKeyLocked},
        {"no PEM block at all", "not a key", kKeyLocked},
        {"empty text", "", kKeyLocked},
    };
    for (const TextCase& row : cases) {
        SCOPED_TRACE(row.description);
        const Crypto::SignResult result = SignTexts(row.keyText, certificatePem, kPassword, "42");
        if (!row.expectedFailure) {
            ASSERT_EQ(FailureOf(result), std::nullopt);
            ExpectValidSignature(SignatureOf(result), "42", certificate.get());
        } else {
            EXPECT_EQ(FailureOf(result), row.expectedFailure);
        }
    }
}

TEST_P(SignPkcs7Test, SignsExactlyTheDataBytes) {
    struct DataCase {
        const char* description;
        std::string data;
    };
    const DataCase cases[] = {
        {"two digits", "42"},
        {"a single line feed", "\n"},
        {"CR LF line ends stay as they are", "first line\r\nsecond line\r\n"},
        {"empty data", ""},
        {"ordinary text with UTF-8", "Pay 100 EUR to M\xC3\xBCller, ref. 2021/08-31"},
    };
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(Key());
    const std::string certificatePem = TestPki::CertificatePem(certificate.get());
    const std::string keyPem = TestPki::PrivateKeyPem(Key(), KeyProtection::HostPassphrase, kPassword);
    for (const DataCase& row : cases) {
        SCOPED_TRACE(row.description);
        const Crypto::SignResult result = SignTexts(keyPem, certificatePem, kPassword, row.data);
        ASSERT_EQ(FailureOf(result), std::nullopt);
        ExpectValidSignature(SignatureOf(result), row.data, certificate.get(),
                             row.data.empty() ? Verifiers::OpenSslOnly : Verifiers::OpenSslAndCerttool);
    }
}

TEST_P(SignPkcs7Test, SignatureDoesNotVerifyOverOtherData) {
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(Key());
    const std::string certificatePem = TestPki::CertificatePem(certificate.get());
    const Crypto::SignResult result = SignTexts(TestPki::PrivateKeyPem(Key(), KeyProtection::HostPassphrase, kPassword),
                                                certificatePem, kPassword, "line\n");
    ASSERT_EQ(FailureOf(result), std::nullopt);
    for (const char* other : {"line\r\n", "line", "43"}) {
        SCOPED_TRACE(other);
        const TestPki::DetachedVerification verification =
            TestPki::VerifyDetachedSignature(SignatureOf(result), other, certificatePem);
        EXPECT_FALSE(verification.openssl.success) << verification.openssl.output;
        EXPECT_FALSE(verification.certtool.success) << verification.certtool.output;
    }
}

TEST_P(SignPkcs7Test, DataEndsAtItsFirstZeroByte) {
    const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(Key());
    const std::string keyPem = TestPki::PrivateKeyPem(Key(), KeyProtection::HostPassphrase, kPassword);
    const std::string certificatePem = TestPki::CertificatePem(certificate.get());
    const char data[] = "ab\0cd";
    const Crypto::SignResult result =
        Crypto::SignPkcs7(Base::ToSecureBytes(keyPem), PassphraseOf(kPassword), certificatePem.c_str(), data);
    ASSERT_EQ(FailureOf(result), std::nullopt);
    ExpectValidSignature(SignatureOf(result), "ab", certificate.get());
}

TEST_P(SignPkcs7Test, ExpiryIsJudgedInUtcInEveryTimeZone) {
    for (const char* zone : kTestTimeZones) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone scopedZone(zone);
        if (std::string(zone) != "UTC") {
            ASSERT_NE(ScopedTimeZone::CurrentUtcOffset(), 0) << "time zone data missing";
        }
        const std::string keyPem = TestPki::PrivateKeyPem(Key(), KeyProtection::Unencrypted, "");

        const Crypto::Owned<X509> expiredAnHourAgo =
            CertificateValid(CertTime::FromNow(-kDay), CertTime::FromNow(-3600));
        const Crypto::SignResult refused =
            SignTexts(keyPem, TestPki::CertificatePem(expiredAnHourAgo.get()), kPassword, "42");
        EXPECT_EQ(FailureOf(refused), kCertificateExpired);

        const Crypto::Owned<X509> expiresInAnHour = CertificateValid(CertTime::FromNow(-kDay), CertTime::FromNow(3600));
        const Crypto::SignResult accepted =
            SignTexts(keyPem, TestPki::CertificatePem(expiresInAnHour.get()), kPassword, "42");
        EXPECT_EQ(FailureOf(accepted), std::nullopt);
    }
}

TEST_P(SignPkcs7Test, UnreadableNotAfterCountsAsExpired) {
    const Crypto::Owned<X509> certificate =
        CertificateValid(CertTime::FromNow(-kDay), CertTime::UtcTime("4912312359Z"));
    const Crypto::SignResult result = SignTexts(TestPki::PrivateKeyPem(Key(), KeyProtection::HostPassphrase, kPassword),
                                                TestPki::CertificatePem(certificate.get()), kPassword, "42");
    EXPECT_EQ(FailureOf(result), kCertificateExpired);
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, SignPkcs7Test, ::testing::Values(KeyType::Rsa2048, KeyType::EcP256),
                         [](const ::testing::TestParamInfo<KeyType>& key) { return TestPki::KeyTypeName(key.param); });

}  // namespace
