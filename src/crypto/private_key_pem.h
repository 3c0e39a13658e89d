#pragma once
// A private key in PEM form under a raw pass phrase: opened for signing,
// and written encrypted.

#include "base/secure_memory.h"
#include "crypto/openssl_owned.h"

namespace Crypto {

// Reads the first private key of a PEM text (its bytes up to the first zero
// byte, in self-wiping memory like every secret) and opens it with
// passphrase: raw bytes, possibly with zero bytes, always given by length.
// An unencrypted key opens whatever the pass phrase. A key that does not
// open is read once more after the legacy provider has been loaded, for keys
// under old PBE schemes. Returns null when there is no key or it does not
// open. Every plaintext copy of the key made here is wiped before release.
Owned<EVP_PKEY> ReadPrivateKeyPem(const Base::SecureBytes& keyPem, const Base::SecureBytes& passphrase);

// The key as PKCS#8 PEM ("ENCRYPTED PRIVATE KEY"), encrypted with
// AES-256-CBC under a key made by PBKDF2 from passphrase (raw bytes, given by
// length). Empty when OpenSSL cannot write it. The text and OpenSSL's
// buffer for it are wiped on release.
Base::SecureBytes WriteEncryptedPrivateKeyPem(const EVP_PKEY& key, const Base::SecureBytes& passphrase);

}  // namespace Crypto
