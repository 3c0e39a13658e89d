/*
 * Turns the hex signature into DER and parses it as PKCS#7, accepting it only when it is fully
 * consumed, signed, detached, names exactly one signer equal to expectedSigner, and verifies over
 * data. The public wrapper empties the OpenSSL error queue whichever way the check ends.
 */
#include "provisioning/signature_verify.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include "crypto/openssl_owned.h"

namespace Tool {
namespace {

bool Verify(const std::string& signatureHex, const std::string& data, const X509* expectedSigner) {
    long derLength = 0;
    const Crypto::Owned<unsigned char> der(OPENSSL_hexstr2buf(signatureHex.c_str(), &derLength));
    if (!der || derLength <= 0) return false;

    const unsigned char* cursor = der.get();
    const Crypto::Owned<PKCS7> signature(d2i_PKCS7(nullptr, &cursor, derLength));
    // Bytes left after the parsed structure keep cursor short of the end, so a signature with
    // appended data is refused.
    if (!signature || cursor != der.get() + derLength) return false;
    if (!PKCS7_type_is_signed(signature.get()) || !PKCS7_get_detached(signature.get())) return false;

    const Crypto::Owned<STACK_OF(X509)> signers(PKCS7_get0_signers(signature.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1 || X509_cmp(sk_X509_value(signers.get(), 0), expectedSigner) != 0) {
        return false;
    }

    // The store stays empty because PKCS7_NOVERIFY skips the chain. PKCS7_BINARY keeps data's
    // bytes from text conversion, so exactly those bytes are verified.
    const Crypto::Owned<X509_STORE> noTrustAnchors(X509_STORE_new());
    const Crypto::Owned<BIO> content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    if (!noTrustAnchors || !content) return false;
    return PKCS7_verify(signature.get(), nullptr, noTrustAnchors.get(), content.get(), nullptr,
                        PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
}

}  // namespace

bool VerifyDetachedSignature(const std::string& signatureHex, const std::string& data, const X509* expectedSigner) {
    const bool verified = Verify(signatureHex, data, expectedSigner);
    ERR_clear_error();
    return verified;
}

}  // namespace Tool
