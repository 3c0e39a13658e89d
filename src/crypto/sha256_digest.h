#pragma once
// SHA-256 into a buffer that wipes itself: the digests this system makes are
// keys (the container key, the private key's pass phrase).

#include <cstddef>

#include "base/secure_memory.h"

namespace Crypto {

// The 32-byte SHA-256 digest of length bytes at bytes; empty when OpenSSL
// fails. The digest wipes itself on release.
Base::SecureBytes Sha256Digest(const unsigned char* bytes, std::size_t length);

}  // namespace Crypto
