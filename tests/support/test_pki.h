#pragma once
// Certificates and keys for tests: RSA 2048 and EC P-256 keys (made once,
// when the build is configured), certificates made on the spot with a chosen
// validity, subject, issuer and serial, and
// the PEM forms of a private key under the pass-phrase schemes a key drive
// may hold. Every helper throws std::runtime_error when OpenSSL fails, which
// fails the calling test.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "crypto/openssl_owned.h"

namespace TestPki {

enum class KeyType { Rsa2048, EcP256 };

// "Rsa2048" or "EcP256", e.g. for names of parameterised tests.
const char* KeyTypeName(KeyType type);

// Lets GoogleTest print a KeyType by its name.
void PrintTo(KeyType type, std::ostream* out);

// A process-wide key pair per (type, slot 0 or 1), read from the build's
// fixture keys on first use and kept until exit; borrowed. Different slots
// are different keys.
EVP_PKEY* SharedKey(KeyType type, int slot = 0);

// An ASN1_TIME of the given type (V_ASN1_UTCTIME, V_ASN1_GENERALIZEDTIME or
// any other ASN.1 string type) holding exactly the bytes of text, with no
// terminator behind them and no validation, so malformed times can be built.
Crypto::Owned<ASN1_TIME> MakeAsn1Time(int type, const std::string& text);

// A certificate validity time: an offset from now, or an exact ASN.1 text.
struct CertTime {
    static CertTime FromNow(std::int64_t seconds);
    static CertTime UtcTime(std::string text);          // e.g. "210831173351Z"
    static CertTime GeneralizedTime(std::string text);  // e.g. "20500101000000Z"

    // Offset from now in seconds; used when type is 0.
    std::int64_t secondsFromNow = 0;
    // ASN.1 type of an exact time, 0 for an offset.
    int type = 0;
    std::string text;
};

// One attribute of a distinguished name: OpenSSL short name and UTF-8 value.
using NameEntry = std::pair<std::string, std::string>;

struct CertificateOptions {
    std::vector<NameEntry> subject = {{"CN", "Test Signer"}, {"O", "Drivesign Tests"}};
    // Empty: the issuer is the subject.
    std::vector<NameEntry> issuer;
    // Content bytes of the serial number, taken as they are.
    std::vector<unsigned char> serial = {0x01};
    CertTime notBefore = CertTime::FromNow(-3600);
    CertTime notAfter = CertTime::FromNow(30 * 24 * 3600);
    // The key that signs the certificate, e.g. a certification authority's;
    // null: the certificate's own key (self-signed).
    EVP_PKEY* issuerKey = nullptr;
    // Extensions by OpenSSL's configuration names and values, e.g.
    // {"basicConstraints", "critical,CA:TRUE"}, {"keyUsage", "keyEncipherment"}.
    std::vector<std::pair<std::string, std::string>> extensions;
};

// A version 3 certificate over key's public key, signed with SHA-256 by
// options.issuerKey, or by key itself when that is null.
Crypto::Owned<X509> MakeCertificate(EVP_PKEY* key, const CertificateOptions& options = {});

std::string CertificatePem(const X509* certificate);

// The 32 raw bytes of SHA-256 of password: the pass phrase of a key drive's
// private key. May contain zero bytes.
std::vector<unsigned char> HostPassphrase(const std::string& password);

enum class KeyProtection {
    HostPassphrase,        // PKCS#8, AES-256-CBC with PBKDF2, under HostPassphrase(password)
    RawPassword,           // the same scheme under the password's own bytes
    Unencrypted,           // PKCS#8 without encryption
    Pbe3Des,               // PKCS#8 PBE-SHA1-3DES under HostPassphrase(password)
    PbeRc2_40,             // PKCS#8 PBE-SHA1-RC2-40 under HostPassphrase(password);
                           // loads the legacy provider into the test process
    TraditionalTripleDes,  // OpenSSL's traditional PEM, DES-EDE3-CBC, under HostPassphrase(password)
};

// The PEM text of key's private key under the given protection.
std::string PrivateKeyPem(const EVP_PKEY* key, KeyProtection protection, const std::string& password);

// What a key drive's container holds for a signer, as PEM texts.
struct Signer {
    std::string certificatePem;
    std::string keyPem;
};

// A certificate made with options over the shared key of type (slot 0), and
// that key under the host's pass phrase for password.
Signer MakeSigner(KeyType type, const std::string& password, const CertificateOptions& options = {});

}  // namespace TestPki
