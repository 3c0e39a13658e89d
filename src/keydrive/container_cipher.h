#pragma once
// The container file cipher: AES-128-CBC with PKCS#7 padding and a zero
// initialisation vector, keyed by the first 16 bytes of SHA-256 over a key
// text (device serial followed by password, or the password alone). The
// file is ciphertext from its first byte to its last.

#include <cstddef>
#include <vector>

#include "base/secure_memory.h"

namespace Container {

// The cipher's block: a container file is a whole, non-zero number of them.
inline constexpr std::size_t kCipherBlockBytes = 16;

// Decrypts a container file. Only the key text's bytes before its first zero
// byte are hashed. Returns the plaintext; an empty result means failure
// (wrong key, length not a non-empty multiple of 16, bad padding) or a
// plaintext that was empty, which callers treat alike. The key digest and
// every intermediate buffer are wiped on release.
Base::SecureBytes DecryptContainer(const unsigned char* ciphertext, std::size_t length,
                                   const Base::SecureBytes& keyText);

// The inverse, for tools that write container files: encrypts plaintext under
// the same key derivation. Returns the ciphertext (at least one block), or an
// empty vector when OpenSSL fails or the plaintext is too long for it.
std::vector<unsigned char> EncryptContainer(const Base::SecureBytes& plaintext, const Base::SecureBytes& keyText);

}  // namespace Container
