#pragma once
// Owning pointers for OpenSSL objects: one stateless deleter per type and a
// single alias, so every object OpenSSL hands us to own is released on every
// path. Borrowed ("get0") results are never wrapped.

#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace Crypto {

template <class T>
struct OpenSslFree;

// Type names a type, which parentheses would turn into an expression.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define DRIVESIGN_OPENSSL_DELETER(Type, FreeFunction)                 \
    template <>                                                       \
    struct OpenSslFree<Type> {                                        \
        void operator()(Type* object) const { FreeFunction(object); } \
    }
// NOLINTEND(bugprone-macro-parentheses)

// ASN1_STRING also covers ASN1_TIME and ASN1_INTEGER: they are one type.
DRIVESIGN_OPENSSL_DELETER(ASN1_STRING, ASN1_STRING_free);
DRIVESIGN_OPENSSL_DELETER(BIO, BIO_free_all);
DRIVESIGN_OPENSSL_DELETER(CMS_ContentInfo, CMS_ContentInfo_free);
DRIVESIGN_OPENSSL_DELETER(EVP_CIPHER_CTX, EVP_CIPHER_CTX_free);
DRIVESIGN_OPENSSL_DELETER(EVP_MD_CTX, EVP_MD_CTX_free);
DRIVESIGN_OPENSSL_DELETER(EVP_PKEY, EVP_PKEY_free);
DRIVESIGN_OPENSSL_DELETER(OSSL_DECODER_CTX, OSSL_DECODER_CTX_free);
DRIVESIGN_OPENSSL_DELETER(PKCS12, PKCS12_free);
DRIVESIGN_OPENSSL_DELETER(PKCS7, PKCS7_free);
// Its free wipes the key bytes it holds.
DRIVESIGN_OPENSSL_DELETER(PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free);
DRIVESIGN_OPENSSL_DELETER(X509, X509_free);
DRIVESIGN_OPENSSL_DELETER(X509_EXTENSION, X509_EXTENSION_free);
DRIVESIGN_OPENSSL_DELETER(X509_NAME, X509_NAME_free);
DRIVESIGN_OPENSSL_DELETER(X509_REQ, X509_REQ_free);
DRIVESIGN_OPENSSL_DELETER(X509_SIG, X509_SIG_free);
DRIVESIGN_OPENSSL_DELETER(X509_STORE, X509_STORE_free);
DRIVESIGN_OPENSSL_DELETER(X509_STORE_CTX, X509_STORE_CTX_free);
// A stack of certificates whose certificates are borrowed (PKCS7_get0_signers).
DRIVESIGN_OPENSSL_DELETER(STACK_OF(X509), sk_X509_free);
// Bytes that OpenSSL allocated for the caller (OPENSSL_hexstr2buf).
DRIVESIGN_OPENSSL_DELETER(unsigned char, OPENSSL_free);

#undef DRIVESIGN_OPENSSL_DELETER

template <class T>
using Owned = std::unique_ptr<T, OpenSslFree<T>>;

// A read-only memory BIO over text, which must outlive it; null when OpenSSL
// fails or the text is longer than a BIO can take.
inline Owned<BIO> TextBio(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// What one of OpenSSL's printers (i2a_*, X509_NAME_print_ex...) writes when
// called with a memory BIO; empty when it fails.
template <class Printer>
std::string PrintedText(Printer print) {
    const Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || print(bio.get()) < 0) return {};
    BUF_MEM* printed = nullptr;
    BIO_get_mem_ptr(bio.get(), &printed);
    return printed != nullptr ? std::string(printed->data, printed->length) : std::string();
}

}  // namespace Crypto
