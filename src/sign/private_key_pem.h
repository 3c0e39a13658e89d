#pragma once
// Opening the signer's PEM private key under its raw pass phrase.

#include "platform/secure_memory.h"
#include "sign/openssl_owned.h"

namespace Sign {

// Reads the first private key of a PEM text (its bytes up to the first zero
// byte, in self-wiping memory like every secret) and opens it with
// passphrase: raw bytes, possibly with zero bytes, always given by length.
// An unencrypted key opens whatever the pass phrase. A key that does not
// open is read once more after the legacy provider has been loaded, for keys
// under old PBE schemes. Returns null when there is no key or it does not
// open. Every plaintext copy of the key made here is wiped before release.
Owned<EVP_PKEY> ReadPrivateKeyPem(const Platform::SecureBytes& keyPem, const Platform::SecureBytes& passphrase);

}  // namespace Sign
