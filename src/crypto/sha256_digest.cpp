/*
 * Hashes a byte range with SHA-256 through an EVP digest context that is freed on every return,
 * and writes the digest into self-wiping memory.
 */
#include "crypto/sha256_digest.h"

#include <openssl/evp.h>

#include "crypto/openssl_owned.h"

namespace Crypto {

Base::SecureBytes Sha256Digest(const unsigned char* bytes, std::size_t length) {
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes, length) != 1) {
        return {};
    }
    Base::SecureBytes digest(static_cast<std::size_t>(EVP_MD_get_size(EVP_sha256())));
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1) return {};
    // Trims the buffer to the length OpenSSL reports having written.
    digest.resize(digestLength);
    return digest;
}

}  // namespace Crypto
