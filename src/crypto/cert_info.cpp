/*
 * Turns one PEM certificate into CertInfo's display fields. Names go through X509_NAME_oneline
 * into a fixed buffer. Validity dates go through the project's own UTC calendar conversion. Serial
 * and key algorithm go through OpenSSL's printing functions. The certificate is parsed once and
 * released when ReadCertInfo returns.
 */
#include "crypto/cert_info.h"

#include <cstdio>
#include <optional>

#include <openssl/err.h>

#include "crypto/cert_time.h"
#include "crypto/certificate_pem.h"
#include "crypto/openssl_owned.h"

namespace Crypto {
namespace {

// X509_NAME_oneline shortens a longer name to fit this buffer, NUL included.
constexpr int kNameBufferSize = 1024;

// "dd.mm.yyyy hh:mm" and its NUL.
constexpr std::size_t kDateBufferSize = 17;

std::string NameText(const X509_NAME* name) {
    char buffer[kNameBufferSize] = {};
    // X509_NAME_oneline fills buffer and returns it, or null on failure, which becomes an empty
    // string.
    const char* text = X509_NAME_oneline(name, buffer, kNameBufferSize);
    return text != nullptr ? text : "";
}

std::string DateText(const ASN1_TIME* time) {
    const std::optional<std::int64_t> instant = CertTimeToTime64(time);
    if (!instant) return kUnreadableDate;
    // The calendar is not checked here: out-of-range fields carry forward, so a stored 32 January
    // shows as 01.02.
    const CivilTime civil = CivilFromTime64(*instant);
    // Years outside 1000..9999 do not fit the fixed width of the date.
    if (civil.year < 1000 || civil.year > 9999) return kUnreadableDate;
    char buffer[kDateBufferSize] = {};
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d", civil.day, civil.month,
                  static_cast<int>(civil.year), civil.hour, civil.minute);
    return buffer;
}

}  // namespace

std::string SerialText(const X509* certificate) {
    return PrintedText([certificate](BIO* bio) { return i2a_ASN1_INTEGER(bio, X509_get0_serialNumber(certificate)); });
}

std::optional<CertInfo> ReadCertInfo(const char* certificatePem) {
    const Owned<X509> certificate = ReadCertificatePem(certificatePem);
    if (!certificate) return std::nullopt;
    const X509* x509 = certificate.get();
    CertInfo info;
    info.subject = NameText(X509_get_subject_name(x509));
    info.issuer = NameText(X509_get_issuer_name(x509));
    info.serial = SerialText(x509);
    info.algorithm = PrintedText([x509](BIO* bio) {
        ASN1_OBJECT* algorithm = nullptr;
        X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x509));
        return i2a_ASN1_OBJECT(bio, algorithm);
    });
    info.notBefore = DateText(X509_get0_notBefore(x509));
    info.notAfter = DateText(X509_get0_notAfter(x509));
    // Clears whatever the parsing and printing calls queued, so a failed field does not surface as
    // the error of a later OpenSSL call in this thread.
    ERR_clear_error();
    return info;
}

}  // namespace Crypto
