#pragma once
// Checking a signature the way a relying party would, independently of the
// code that made it.

#include <string>

#include <openssl/x509.h>

namespace Tool {

// True when signatureHex (DER as hex, either case) is one detached PKCS#7
// SignedData over exactly the bytes of data whose signature verifies, and
// whose signer is expectedSigner. The certificate chain is not checked (a
// key drive's certificate may be self-signed). Leaves the OpenSSL error
// queue empty.
bool VerifyDetachedSignature(const std::string& signatureHex, const std::string& data, const X509* expectedSigner);

}  // namespace Tool
