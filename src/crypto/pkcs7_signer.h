#pragma once
// Detached PKCS#7 signatures with a given PEM certificate and PEM private key.

#include <string>
#include <string_view>
#include <variant>

#include "base/secure_memory.h"

namespace Crypto {

// Why no signature was made, in the order the signer checks.
enum class SignFailure {
    CertificateUnreadable,  // the certificate text holds no readable certificate
    CertificateExpired,     // the clock is past notAfter, or notAfter cannot be read
    KeyLocked,              // the key does not open with the pass phrase
    NotSigned,              // the key does not match the certificate, or signing or encoding fails
};

// A signature as upper-case hex, or why there is none.
using SignResult = std::variant<std::string, SignFailure>;

// Signs the bytes of data (up to its NUL) with the PEM private key keyPem,
// opened under passphrase (raw bytes, given by length; an unencrypted key
// opens whatever the pass phrase), and the PEM certificate certificatePem.
// The key text counts up to its first zero byte; data is NUL-terminated and
// not null; the caller keeps all four.
// On success returns the DER of a detached SignedData holding the
// certificate and the default signed attributes, as upper-case hex without
// separators; on failure the first SignFailure that holds (notBefore is not
// examined). The OpenSSL error queue is left empty.
SignResult SignPkcs7(const Base::SecureBytes& keyPem, const Base::SecureBytes& passphrase,
                     std::string_view certificatePem, const char* data);

}  // namespace Crypto
