#pragma once
// Detached PKCS#7 signatures with the key drive's certificate and key.

#include <string>
#include <string_view>
#include <variant>

#include "platform/secure_memory.h"

namespace Sign {

// Why no signature was made, in the order the signer checks.
enum class SignFailure {
    CertificateUnreadable,  // the certificate text holds no readable certificate
    CertificateExpired,     // the clock is past notAfter, or notAfter cannot be read
    KeyLocked,              // the pass phrase cannot be made, or the key does not open with it
    NotSigned,              // the key does not match the certificate, or signing or encoding fails
};

// A signature as upper-case hex, or why there is none.
using SignResult = std::variant<std::string, SignFailure>;

// Signs the bytes of data (up to its NUL) with the PEM private key keyPem,
// opened under the pass phrase made of the 32 raw bytes of SHA-256 of
// password (an unencrypted key opens whatever the password), and the PEM
// certificate certificatePem. The key text and the password count up to
// their first zero byte; data is NUL-terminated and not null; the caller
// keeps all four.
// On success returns the DER of a detached SignedData holding the
// certificate and the default signed attributes, as upper-case hex without
// separators; on failure the first SignFailure that holds (notBefore is not
// examined). The pass-phrase digest is wiped on release; the OpenSSL error queue is left
// empty.
SignResult SignPkcs7(const Platform::SecureBytes& keyPem, std::string_view certificatePem,
                     const Platform::SecureBytes& password, const char* data);

}  // namespace Sign
