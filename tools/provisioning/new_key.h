#pragma once
// A key pair made for a key drive, without a certificate yet: the key is
// made in memory that is wiped when freed and goes onto the drive at once,
// sealed in its container with a placeholder certificate; what leaves for
// the certification authority is the certificate signing request.

#include <cstdint>
#include <optional>
#include <string>

#include "base/secure_memory.h"
#include "crypto/openssl_owned.h"
#include "provisioning/provision.h"

namespace Tool {

enum class KeyType {
    EcP256,   // "ec-p256": ECDSA on NIST P-256
    Rsa3072,  // "rsa-3072": RSA with a 3072-bit modulus
};

// The key type new-key makes unless told otherwise: as strong as RSA-3072
// (about 128 bits), made at once where an RSA key takes a second or more,
// with signatures of 72 bytes instead of 384, and taken by every public
// certification authority.
inline constexpr KeyType kDefaultKeyType = KeyType::EcP256;

// The key types by the names the command line takes.
std::optional<KeyType> KeyTypeNamed(const std::string& name);
const char* KeyTypeName(KeyType type);

// The distinguished name of text "CN=Zoë Tester,O=ACME": attributes in the
// order given (as the name is read in a certificate and as openssl prints
// it), each TYPE=value with TYPE a name OpenSSL knows (CN, O, OU, C, L, ST,
// emailAddress, ...) or a dotted number, the value UTF-8 text; "\," and
// "\\" stand for a comma and a backslash in a value, blanks around a type
// or value are dropped. Null with the reason in why when the text is empty,
// a part is no TYPE=value, the type is unknown or OpenSSL refuses the value
// for it (not UTF-8, too long, C not two letters). Leaves the OpenSSL error
// queue empty.
Crypto::Owned<X509_NAME> ParseSubject(const std::string& text, std::string& why);

// The name as "CN=Zoë Tester, O=ACME": in its certificate's order, UTF-8,
// control characters escaped.
std::string NameText(const X509_NAME& name);

// A new key pair of type, made by OpenSSL in memory that is wiped when it
// is freed (the process's OpenSSL allocates so). Throws Failure when OpenSSL
// cannot make it.
Crypto::Owned<EVP_PKEY> MakeKeyPair(KeyType type);

// The PEM text ("CERTIFICATE REQUEST") of a PKCS#10 request for key's
// public key with subject, signed with key (SHA-256). Throws Failure when
// OpenSSL cannot make it.
std::string CertificateRequestPem(EVP_PKEY* key, const X509_NAME& subject);

// Makes a key pair of type, seals it with a placeholder certificate for
// subject into the container of plan's drive under password (WriteContainer:
// read back and signed with by the host's code before it replaces anything)
// and writes the request for it to requestPath, so that the request exists
// only when the key does. The request is staged beside requestPath before
// the container is written and takes its name after; a failure before
// leaves neither; an existing file at requestPath is replaced. Throws what
// WriteContainer throws, Failure when OpenSSL fails, Platform::SystemError
// when the request cannot be written. now is the placeholder's start (seconds since the epoch).
CreatedContainer ProvisionNewKey(ContainerPlan& plan, KeyType type, const X509_NAME& subject,
                                 const Base::SecureBytes& password, const std::string& requestPath, std::int64_t now);

}  // namespace Tool
