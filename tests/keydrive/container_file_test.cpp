#include "keydrive/container_file.h"

#include <openssl/evp.h>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/private_key_pem.h"
#include "keydrive/container_cipher.h"
#include "test_pki.h"

namespace {

using Base::SecureBytes;
using Base::ToSecureBytes;
using Container::Binding;
using Container::SealFailure;

const SecureBytes kSerial = ToSecureBytes("4C530001230518117563");
const SecureBytes kPassword = ToSecureBytes("correct horse");

EVP_PKEY* Key() { return TestPki::SharedKey(TestPki::KeyType::EcP256); }

const std::string& CertificatePem() {
    static const std::string pem = [] {
        const Crypto::Owned<X509> certificate = TestPki::MakeCertificate(Key());
        return TestPki::CertificatePem(certificate.get());
    }();
    return pem;
}

Container::SealResult Seal(const SecureBytes& password, const SecureBytes& serial, Binding binding) {
    return Container::SealContainer({CertificatePem(), Key(), &password, &serial, binding});
}

std::vector<unsigned char> Sealed(const SecureBytes& password, const SecureBytes& serial, Binding binding) {
    Container::SealResult result = Seal(password, serial, binding);
    if (const auto* failure = std::get_if<SealFailure>(&result)) {
        ADD_FAILURE() << "not sealed: " << static_cast<int>(*failure);
        return {};
    }
    return std::get<std::vector<unsigned char>>(std::move(result));
}

SecureBytes FileOf(const std::vector<unsigned char>& ciphertext) {
    return SecureBytes(ciphertext.begin(), ciphertext.end());
}

// The text of a String attribute of the top node; empty when there is none.
SecureBytes Attribute(const Container::Node& top, const char* name) {
    SecureBytes text;
    if (const Container::Object* value = top.FindAttribute(name)) value->GetString(text);
    return text;
}

// Which serials open a sealed container, and that what opens is what was sealed:
// the certificate as it was given, the key under the password's pass phrase.
TEST(SealAndOpen, EachBindingOpensWhereTheHostOpensIt) {
    struct Case {
        const char* description;
        Binding binding;
        SecureBytes openedOnSerial;
        SecureBytes openedWith;
        bool opens;
    };
    const Case cases[] = {
        {"password alone, on its drive", Binding::PasswordAlone, kSerial, kPassword, true},
        {"password alone, on another drive", Binding::PasswordAlone, ToSecureBytes("OTHER"), kPassword, true},
        {"password alone, on a drive without serial", Binding::PasswordAlone, {}, kPassword, true},
        {"password alone, wrong password", Binding::PasswordAlone, kSerial, ToSecureBytes("correct horsE"), false},
        {"bound, on its drive", Binding::ToDrive, kSerial, kPassword, true},
        {"bound, on another drive", Binding::ToDrive, ToSecureBytes("OTHER"), kPassword, false},
        {"bound, on a drive without serial", Binding::ToDrive, {}, kPassword, false},
        {"bound, wrong password", Binding::ToDrive, kSerial, ToSecureBytes("wrong"), false},
        // The host reads the password up to its first zero byte.
        {"password followed by a zero byte and more", Binding::ToDrive, kSerial,
         ToSecureBytes(std::string("correct horse\0more", 18)), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        const SecureBytes file = FileOf(Sealed(kPassword, kSerial, row.binding));
        const std::optional<Container::Node> top = Container::OpenContainer(file, row.openedOnSerial, row.openedWith);
        ASSERT_EQ(top.has_value(), row.opens);
        if (!top) continue;
        const SecureBytes certificate = Attribute(*top, Container::kCertificateAttribute);
        EXPECT_EQ(std::string(certificate.begin(), certificate.end()), CertificatePem());
        const Crypto::Owned<EVP_PKEY> key =
            Crypto::ReadPrivateKeyPem(Attribute(*top, Container::kKeyAttribute), Container::KeyPassPhrase(kPassword));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(key.get(), Key()), 1);
    }
}

// A container under the password alone must not decrypt to anything under
// the serial's key text, which the host tries first: about one encryption in
// 256 would, so many seals in a row show that Seal rules it out.
TEST(SealAndOpen, PasswordAloneNeverDecryptsUnderTheDrivesKeyText) {
    const SecureBytes firstKeyText = Container::DriveKeyText(kSerial, kPassword);
    for (int round = 0; round < 600; ++round) {
        const std::vector<unsigned char> file = Sealed(kPassword, kSerial, Binding::PasswordAlone);
        ASSERT_TRUE(Container::DecryptContainer(file.data(), file.size(), firstKeyText).empty()) << "round " << round;
    }
}

TEST(SealAndOpen, RefusesWhatTheHostCouldNotOpen) {
    struct Case {
        const char* description;
        SecureBytes password;
        SecureBytes serial;
        Binding binding;
        SealFailure failure;
    };
    const Case cases[] = {
        {"empty password", {}, kSerial, Binding::PasswordAlone, SealFailure::EmptyPassword},
        {"zero byte in the password", ToSecureBytes(std::string("ab\0cd", 5)), kSerial, Binding::PasswordAlone,
         SealFailure::ZeroByteInPassword},
        {"bound to a drive without serial", kPassword, {}, Binding::ToDrive, SealFailure::NoSerialToBind},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        const Container::SealResult result = Seal(row.password, row.serial, row.binding);
        EXPECT_EQ(result, Container::SealResult(row.failure));
    }
}

// The key's pass phrase is SHA-256 of the password as the host reads it: up
// to its first zero byte. Every password the tool seals has none, so for
// them it is SHA-256 of all its bytes.
TEST(KeyPassPhrase, IsTheDigestOfThePasswordUpToItsFirstZeroByte) {
    const std::vector<unsigned char> expected = TestPki::HostPassphrase("correct horse");
    EXPECT_EQ(Container::KeyPassPhrase(kPassword), SecureBytes(expected.begin(), expected.end()));
    EXPECT_EQ(Container::KeyPassPhrase(ToSecureBytes(std::string("correct horse\0more", 18))),
              SecureBytes(expected.begin(), expected.end()));
}

}  // namespace
