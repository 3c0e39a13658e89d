#pragma once
// PEM certificates: read into OpenSSL objects, for the signer, signature
// verification and the tool (the host itself sees certificates only
// through ReadCertInfo), and written.

#include <string>
#include <string_view>
#include <vector>

#include "crypto/openssl_owned.h"

namespace Crypto {

// Reads the first certificate from a PEM text (plain or OpenSSL's
// trusted-certificate form). Never asks for a pass phrase: an encrypted PEM
// block is refused. Returns null when there is none; the caller owns the
// result. Leaves the OpenSSL error queue empty.
Owned<X509> ReadCertificatePem(std::string_view certificatePem);

// Every certificate in a PEM text, in order (plain or trusted form, other
// PEM blocks skipped); empty when there is none. Leaves the OpenSSL error
// queue empty.
std::vector<Owned<X509>> ReadCertificatesPem(std::string_view pem);

// The certificate as a PEM text ("CERTIFICATE"); empty when OpenSSL cannot
// write it. Leaves the OpenSSL error queue empty.
std::string WriteCertificatePem(const X509& certificate);

// A PEM pass-phrase callback that refuses every request, so that OpenSSL
// never falls back to prompting on the terminal for an encrypted block.
int RefusePassphrase(char* buffer, int size, int rwflag, void* userData);

}  // namespace Crypto
