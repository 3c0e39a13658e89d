#pragma once
// Detached PKCS#7 signatures with the key drive's certificate and key.

#include "platform/secure_memory.h"
#include "sign/result_text.h"

namespace Sign {

// Signs the bytes of data (up to its NUL) with the PEM private key keyPem,
// opened under the pass phrase made of the 32 raw bytes of SHA-256 of
// password up to its first zero byte (an unencrypted key opens whatever the
// password), and the PEM certificate certificatePem. The three texts are
// NUL-terminated, none may be null; the caller keeps all four.
// On success returns {true, hex}: the DER of a detached SignedData holding
// the certificate and the default signed attributes, as upper-case hex
// without separators. On failure returns {false, code}, checked in this order:
//   "Error load certificate"  certificatePem holds no readable certificate;
//   "err_no_after_crt"        the clock is past notAfter, or notAfter cannot
//                             be read (notBefore is not examined);
//   "err_no_pass"             the pass phrase cannot be made, or the key does
//                             not open with it;
//   "err_no_sign"             the key does not match the certificate, or
//                             building or encoding the signature fails.
// The pass-phrase digest is wiped on release; the OpenSSL error queue is left
// empty.
ResultText SignPkcs7(const char* keyPem, const char* certificatePem, const Platform::SecureBytes& password,
                     const char* data);

}  // namespace Sign
