// Certificate texts into Crypto::ReadCertInfo and Crypto::SignPkcs7.
//
// Input: one mode byte, then the rest. An even mode byte hands the rest over
// as the PEM text itself; an odd one takes the rest as DER and wraps it in a
// PEM certificate block, so the fuzzer works on the certificate's structure
// rather than on base64. Whatever reads must give texts of the documented
// form.

#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "fuzz_fixtures.h"
#include "crypto/cert_info.h"
#include "crypto/pkcs7_signer.h"
#include "test_pki.h"

namespace {

std::string PemCertificate(const std::uint8_t* der, std::size_t size) {
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    constexpr std::size_t kBytesPerLine = 48;  // 64 base64 characters
    for (std::size_t offset = 0; offset < size; offset += kBytesPerLine) {
        const std::size_t count = std::min(kBytesPerLine, size - offset);
        unsigned char line[65] = {};
        const int length = EVP_EncodeBlock(line, der + offset, static_cast<int>(count));
        pem.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length));
        pem += '\n';
    }
    return pem + "-----END CERTIFICATE-----\n";
}

bool IsSerialText(const std::string& text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-')) return false;
    }
    return true;
}

// An unencrypted key that belongs to no fuzzed certificate: signing reaches
// the certificate checks and the pairing of key and certificate.
const Base::SecureBytes& SignerKeyPem() {
    static const Base::SecureBytes pem = Base::ToSecureBytes(
        TestPki::PrivateKeyPem(TestPki::SharedKey(TestPki::KeyType::EcP256), TestPki::KeyProtection::Unencrypted, ""));
    return pem;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    FuzzFixtures::StartOpenSsl();
    SignerKeyPem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text = (data[0] & 1) != 0 ? PemCertificate(data + 1, size - 1)
                                                : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const std::optional<Crypto::CertInfo> info = Crypto::ReadCertInfo(text.c_str())) {
        if (info->notBefore.size() != 16 || info->notAfter.size() != 16)
            FuzzFixtures::Broken("a date is not 16 characters");
        if (info->subject.size() > 1023 || info->issuer.size() > 1023)
            FuzzFixtures::Broken("a name exceeds 1023 characters");
        if (!IsSerialText(info->serial)) FuzzFixtures::Broken("the serial is not hexadecimal");
    }
    const Crypto::SignResult signature = Crypto::SignPkcs7(SignerKeyPem(), {}, text.c_str(), "data");
    if (std::holds_alternative<std::string>(signature)) {
        FuzzFixtures::Broken("a key signed with a certificate that is not its own");
    }
    return 0;
}
