#include "crypto/private_key_pem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "crypto/openssl_init.h"

namespace Crypto {
namespace {

// PEM pass-phrase callback: hands OpenSSL the pass phrase, never more than
// its buffer holds, and never prompts.
int PassphraseCallback(char* buffer, int size, int /*rwflag*/, void* userData) {
    const auto& passphrase = *static_cast<const Base::SecureBytes*>(userData);
    const std::size_t count = std::min(passphrase.size(), static_cast<std::size_t>(std::max(size, 0)));
    std::copy_n(passphrase.data(), count, reinterpret_cast<unsigned char*>(buffer));
    return static_cast<int>(count);
}

// The first PEM block of a text, undecoded beyond its base64: the label,
// the encryption headers and the bytes, which are wiped on release since an
// unencrypted key block holds the key itself.
struct PemBlock {
    char* label = nullptr;
    char* headers = nullptr;
    unsigned char* bytes = nullptr;
    long length = 0;

    PemBlock() = default;
    PemBlock(const PemBlock&) = delete;
    PemBlock& operator=(const PemBlock&) = delete;
    ~PemBlock() {
        OPENSSL_free(label);
        OPENSSL_free(headers);
        OPENSSL_clear_free(bytes, static_cast<std::size_t>(length));
    }
};

// The key of a decrypted PKCS#8 PrivateKeyInfo. OpenSSL's decoders are asked
// for the one key type that the structure names: asking for any type, as
// the general PEM reader does, makes OpenSSL match every decoder against
// every key type it knows, work that grows with the providers loaded and is
// paid on every signature request. A type the decoders do not take by that
// name goes the general way.
Owned<EVP_PKEY> KeyOfPrivateKeyInfo(const PKCS8_PRIV_KEY_INFO& info) {
    const ASN1_OBJECT* algorithm = nullptr;
    char keyType[80];
    if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, &info) != 1 ||
        OBJ_obj2txt(keyType, sizeof keyType, algorithm, 0) <= 0) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(&info, &der);
    if (length <= 0) return nullptr;

    EVP_PKEY* decoded = nullptr;
    Owned<OSSL_DECODER_CTX> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &decoded, "DER", "PrivateKeyInfo", keyType, EVP_PKEY_KEYPAIR | EVP_PKEY_KEY_PARAMETERS, nullptr, nullptr));
    const unsigned char* cursor = der;
    std::size_t remaining = static_cast<std::size_t>(length);
    if (decoder) OSSL_DECODER_from_data(decoder.get(), &cursor, &remaining);
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));

    Owned<EVP_PKEY> key(decoded);
    if (!key) key.reset(EVP_PKCS82PKEY(&info));
    return key;
}

// An "ENCRYPTED PRIVATE KEY" block (what drivesign create writes): decrypted
// here, then decoded as its own key type.
Owned<EVP_PKEY> OpenEncryptedPkcs8(const PemBlock& block, const Base::SecureBytes& passphrase) {
    const unsigned char* cursor = block.bytes;
    Owned<X509_SIG> encrypted(d2i_X509_SIG(nullptr, &cursor, block.length));
    if (!encrypted) return nullptr;
    Owned<PKCS8_PRIV_KEY_INFO> info(PKCS8_decrypt(encrypted.get(), reinterpret_cast<const char*>(passphrase.data()),
                                                  static_cast<int>(passphrase.size())));
    if (!info) return nullptr;
    return KeyOfPrivateKeyInfo(*info);
}

Owned<EVP_PKEY> ReadOnce(std::string_view keyPem, const Base::SecureBytes& passphrase) {
    PemBlock first;
    Owned<BIO> pem = TextBio(keyPem);
    if (!pem) return nullptr;
    if (PEM_read_bio(pem.get(), &first.label, &first.headers, &first.bytes, &first.length) == 1 &&
        std::strcmp(first.label, PEM_STRING_PKCS8) == 0) {
        return OpenEncryptedPkcs8(first, passphrase);
    }
    // Any other kind of key, or a key after other blocks: OpenSSL's general
    // reader, from the start of the text.
    pem = TextBio(keyPem);
    if (!pem) return nullptr;
    return Owned<EVP_PKEY>(
        PEM_read_bio_PrivateKey(pem.get(), nullptr, PassphraseCallback, const_cast<Base::SecureBytes*>(&passphrase)));
}

}  // namespace

Owned<EVP_PKEY> ReadPrivateKeyPem(const Base::SecureBytes& keyPem, const Base::SecureBytes& passphrase) {
    Owned<EVP_PKEY> key;
    do {
        key = ReadOnce(Base::TextView(keyPem), passphrase);
    } while (!key && LoadLegacyProvider());
    return key;
}

Base::SecureBytes WriteEncryptedPrivateKeyPem(const EVP_PKEY& key, const Base::SecureBytes& passphrase) {
    // Secure memory: the BIO's buffer is cleared when it is freed.
    Owned<BIO> memory(BIO_new(BIO_s_secmem()));
    BUF_MEM* written = nullptr;
    if (!memory || passphrase.size() > static_cast<std::size_t>(INT_MAX) ||
        PEM_write_bio_PKCS8PrivateKey(memory.get(), &key, EVP_aes_256_cbc(),
                                      reinterpret_cast<const char*>(passphrase.data()),
                                      static_cast<int>(passphrase.size()), nullptr, nullptr) != 1 ||
        BIO_get_mem_ptr(memory.get(), &written) != 1 || written == nullptr) {
        ERR_clear_error();
        return {};
    }
    return Base::SecureBytes(written->data, written->data + written->length);
}

}  // namespace Crypto
