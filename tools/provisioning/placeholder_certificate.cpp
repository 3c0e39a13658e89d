/*
 * Makes and recognises the self-signed placeholder certificate. Make fills in every field in one
 * short-circuit chain and signs last, with AddExtension and SetRandomSerial doing single steps.
 * The exported wrappers clear the OpenSSL error queue whatever the outcome.
 * IsPlaceholderCertificate checks the marker text with CarriesMarker, then that the issuer equals
 * the subject, then the self-signature.
 */
#include "provisioning/placeholder_certificate.h"

#include <cstring>
#include <ctime>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "platform/system_random.h"

namespace Tool {
namespace {

// Adds the extension nid with its value in OpenSSL's configuration syntax.
bool AddExtension(X509& certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject, as in a self-signed certificate; the values used
    // here need no configuration, hence the null conf.
    X509V3_set_ctx(&context, &certificate, &certificate, nullptr, nullptr, 0);
    const Crypto::Owned<X509_EXTENSION> extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(&certificate, extension.get(), -1) == 1;
}

// A positive serial of 63 random bits, never zero.
bool SetRandomSerial(X509& certificate) {
    std::uint64_t serial = 0;
    Platform::FillRandom(&serial, sizeof serial);
    // The right shift clears the top bit so the value fits in 63 bits, and OR-ing 1 makes it
    // nonzero: 0xFFFFFFFFFFFFFFFF becomes 0x7FFFFFFFFFFFFFFF and 0 becomes 1. Every serial is
    // therefore odd.
    serial = (serial >> 1) | 1;
    return ASN1_INTEGER_set_uint64(X509_get_serialNumber(&certificate), serial) == 1;
}

Crypto::Owned<X509> Make(EVP_PKEY* key, const X509_NAME& subject, std::int64_t now) {
    Crypto::Owned<X509> certificate(X509_new());
    const auto start = static_cast<time_t>(now);
    // The public key and extensions are set before X509_sign, which comes last so that the
    // signature covers every field; any failed step returns null.
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 || !SetRandomSerial(*certificate) ||
        X509_set_subject_name(certificate.get(), &subject) != 1 ||
        X509_set_issuer_name(certificate.get(), &subject) != 1 ||
        ASN1_TIME_set(X509_getm_notBefore(certificate.get()), start) == nullptr ||
        ASN1_TIME_adj(X509_getm_notAfter(certificate.get()), start, kPlaceholderValidDays, 0) == nullptr ||
        X509_set_pubkey(certificate.get(), key) != 1 ||
        !AddExtension(*certificate, NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(*certificate, NID_key_usage, "critical,digitalSignature,nonRepudiation") ||
        !AddExtension(*certificate, NID_netscape_comment, kPlaceholderMarker) ||
        X509_sign(certificate.get(), key, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return certificate;
}

bool CarriesMarker(const X509& certificate) {
    int critical = 0;
    const Crypto::Owned<ASN1_STRING> comment(
        static_cast<ASN1_STRING*>(X509_get_ext_d2i(&certificate, NID_netscape_comment, &critical, nullptr)));
    // The comment must match the marker in full length and bytes, so a comment that only begins
    // with the marker does not count.
    return comment && static_cast<std::size_t>(ASN1_STRING_length(comment.get())) == std::strlen(kPlaceholderMarker) &&
           std::memcmp(ASN1_STRING_get0_data(comment.get()), kPlaceholderMarker, std::strlen(kPlaceholderMarker)) == 0;
}

}  // namespace

Crypto::Owned<X509> MakePlaceholderCertificate(EVP_PKEY* key, const X509_NAME& subject, std::int64_t now) {
    Crypto::Owned<X509> certificate = Make(key, subject, now);
    ERR_clear_error();
    return certificate;
}

bool IsPlaceholderCertificate(const X509& certificate) {
    EVP_PKEY* publicKey = X509_get0_pubkey(&certificate);
    const bool placeholder =
        CarriesMarker(certificate) &&
        X509_NAME_cmp(X509_get_subject_name(&certificate), X509_get_issuer_name(&certificate)) == 0 &&
        publicKey != nullptr && X509_verify(const_cast<X509*>(&certificate), publicKey) == 1;
    ERR_clear_error();
    return placeholder;
}

std::string HowToPutCertificate(const std::string& drive) {
    return "once the authority has issued the certificate for the request new-key wrote, put it in with "
           "drivesign set-certificate --drive " +
           drive + " --cert ISSUED.pem";
}

}  // namespace Tool
