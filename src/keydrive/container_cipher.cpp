#include "keydrive/container_cipher.h"

#include <climits>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "crypto/openssl_owned.h"
#include "crypto/sha256_digest.h"

namespace Container {

namespace {

constexpr std::size_t kKeyBytes = 16;

// The cipher's input and output lengths are ints, and the output may be up
// to one block longer than the input.
constexpr std::size_t kMaxInputBytes = INT_MAX - kCipherBlockBytes;

enum class Direction { Decrypt = 0, Encrypt = 1 };

// SHA-256 of the key text up to its first zero byte; empty if OpenSSL fails.
Base::SecureBytes KeyDigest(const Base::SecureBytes& keyText) {
    return Crypto::Sha256Digest(keyText.data(), Base::TextView(keyText).size());
}

// Runs AES-128-CBC with PKCS#7 padding and a zero IV over the whole input in
// one update and the final step. Returns the output; empty on any failure,
// with OpenSSL's error queue cleared, since a wrong key is an expected
// failure that callers answer themselves.
Base::SecureBytes RunCipher(Direction direction, const unsigned char* input, std::size_t length,
                            const Base::SecureBytes& keyText) {
    Base::SecureBytes output;
    if (length > kMaxInputBytes) return output;

    const Crypto::Owned<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new());
    const Base::SecureBytes digest = KeyDigest(keyText);
    const unsigned char zeroIv[kCipherBlockBytes] = {};
    int updateCount = 0;
    int finalCount = 0;
    output.resize(length + kCipherBlockBytes);
    const bool done =
        context != nullptr && digest.size() >= kKeyBytes &&
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, digest.data(), zeroIv,
                          static_cast<int>(direction)) == 1 &&
        EVP_CipherUpdate(context.get(), output.data(), &updateCount, input, static_cast<int>(length)) == 1 &&
        EVP_CipherFinal_ex(context.get(), output.data() + updateCount, &finalCount) == 1;
    if (!done) {
        ERR_clear_error();
        output.clear();
        return output;
    }
    output.resize(static_cast<std::size_t>(updateCount) + static_cast<std::size_t>(finalCount));
    return output;
}

}  // namespace

Base::SecureBytes DecryptContainer(const unsigned char* ciphertext, std::size_t length,
                                   const Base::SecureBytes& keyText) {
    return RunCipher(Direction::Decrypt, ciphertext, length, keyText);
}

std::vector<unsigned char> EncryptContainer(const Base::SecureBytes& plaintext, const Base::SecureBytes& keyText) {
    const Base::SecureBytes ciphertext = RunCipher(Direction::Encrypt, plaintext.data(), plaintext.size(), keyText);
    return std::vector<unsigned char>(ciphertext.begin(), ciphertext.end());
}

}  // namespace Container
