#include "crypto/pkcs7_signer.h"

#include <ctime>

#include <openssl/err.h>

#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "crypto/openssl_owned.h"
#include "crypto/private_key_pem.h"

namespace Crypto {
namespace {

// Every PKCS#7 call gets the same flags: finished later by PKCS7_final, no
// line-ending conversion, the data left out of the output, no verification.
// The signer certificate and the default signed attributes stay in.
constexpr int kSignFlags = PKCS7_PARTIAL | PKCS7_BINARY | PKCS7_DETACHED | PKCS7_NOVERIFY;

std::string ToUpperHex(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t index = 0; index < length; ++index) {
        hex.push_back(kDigits[bytes[index] >> 4]);
        hex.push_back(kDigits[bytes[index] & 0x0F]);
    }
    return hex;
}

SignResult SignDetached(const Base::SecureBytes& keyPem, const Base::SecureBytes& passphrase,
                        std::string_view certificatePem, const char* data) {
    Owned<BIO> dataBio(BIO_new_mem_buf(data, -1));
    Owned<X509> certificate = ReadCertificatePem(certificatePem);
    if (!certificate) return SignFailure::CertificateUnreadable;

    if (CertificateExpired(certificate.get(), static_cast<std::int64_t>(std::time(nullptr)))) {
        return SignFailure::CertificateExpired;
    }

    Owned<PKCS7> signedData(PKCS7_sign(nullptr, nullptr, nullptr, dataBio.get(), kSignFlags));

    Owned<EVP_PKEY> key = ReadPrivateKeyPem(keyPem, passphrase);
    if (!key) return SignFailure::KeyLocked;

    // A null digest picks OpenSSL's default for the key's algorithm; a key
    // that does not belong to the certificate is refused here.
    if (!signedData ||
        PKCS7_sign_add_signer(signedData.get(), certificate.get(), key.get(), nullptr, kSignFlags) == nullptr ||
        !dataBio || PKCS7_final(signedData.get(), dataBio.get(), kSignFlags) != 1) {
        return SignFailure::NotSigned;
    }

    Owned<BIO> output(BIO_new(BIO_s_mem()));
    if (!output || i2d_PKCS7_bio_stream(output.get(), signedData.get(), dataBio.get(), kSignFlags) != 1) {
        return SignFailure::NotSigned;
    }
    BUF_MEM* encoded = nullptr;
    BIO_get_mem_ptr(output.get(), &encoded);
    if (encoded == nullptr || encoded->length == 0) return SignFailure::NotSigned;
    return ToUpperHex(reinterpret_cast<const unsigned char*>(encoded->data), encoded->length);
}

}  // namespace

SignResult SignPkcs7(const Base::SecureBytes& keyPem, const Base::SecureBytes& passphrase,
                     std::string_view certificatePem, const char* data) {
    SignResult result = SignDetached(keyPem, passphrase, certificatePem, data);
    // Failures are answered with a code; nothing of them may reach later calls.
    ERR_clear_error();
    return result;
}

}  // namespace Crypto
