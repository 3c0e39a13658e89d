#pragma once
// Reading a PEM certificate into an OpenSSL object, for the signer and the
// tool; the host itself sees certificates only through ReadCertInfo.

#include <string_view>

#include "sign/openssl_owned.h"

namespace Sign {

// Reads the first certificate from a PEM text (plain or OpenSSL's
// trusted-certificate form). Never asks for a pass phrase: an encrypted PEM
// block is refused. Returns null when there is none; the caller owns the
// result. Leaves the OpenSSL error queue empty.
Owned<X509> ReadCertificatePem(std::string_view certificatePem);

}  // namespace Sign
