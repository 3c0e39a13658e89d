#include "sign/pkcs7_signer.h"

#include <ctime>

#include <openssl/err.h>

#include "platform/secure_memory.h"
#include "sign/cert_time.h"
#include "sign/certificate_pem.h"
#include "sign/openssl_owned.h"
#include "sign/private_key_pem.h"
#include "sign/sha256_digest.h"

namespace Sign {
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

SignResult SignDetached(const Platform::SecureBytes& keyPem, std::string_view certificatePem,
                        const Platform::SecureBytes& password, const char* data) {
    Owned<BIO> dataBio(BIO_new_mem_buf(data, -1));
    Owned<X509> certificate = ReadCertificatePem(certificatePem);
    if (!certificate) return SignFailure::CertificateUnreadable;

    if (CertificateExpired(certificate.get(), static_cast<std::int64_t>(std::time(nullptr)))) {
        return SignFailure::CertificateExpired;
    }

    const Platform::SecureBytes digest = Sha256Digest(password.data(), Platform::TextView(password).size());
    if (digest.empty()) return SignFailure::KeyLocked;

    Owned<PKCS7> signedData(PKCS7_sign(nullptr, nullptr, nullptr, dataBio.get(), kSignFlags));

    Owned<EVP_PKEY> key = ReadPrivateKeyPem(keyPem, digest);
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

SignResult SignPkcs7(const Platform::SecureBytes& keyPem, std::string_view certificatePem,
                     const Platform::SecureBytes& password, const char* data) {
    SignResult result = SignDetached(keyPem, certificatePem, password, data);
    // Failures are answered with a code; nothing of them may reach later calls.
    ERR_clear_error();
    return result;
}

}  // namespace Sign
