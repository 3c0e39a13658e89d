#pragma once
// A certificate in PEM form: read into an OpenSSL object, for the signer and
// the tool (the host itself sees certificates only through ReadCertInfo),
// and written.

#include <string>
#include <string_view>

#include "crypto/openssl_owned.h"

namespace Crypto {

// Reads the first certificate from a PEM text (plain or OpenSSL's
// trusted-certificate form). Never asks for a pass phrase: an encrypted PEM
// block is refused. Returns null when there is none; the caller owns the
// result. Leaves the OpenSSL error queue empty.
Owned<X509> ReadCertificatePem(std::string_view certificatePem);

// The certificate as a PEM text ("CERTIFICATE"); empty when OpenSSL cannot
// write it. Leaves the OpenSSL error queue empty.
std::string WriteCertificatePem(const X509& certificate);

}  // namespace Crypto
