#pragma once
// Reading PEM certificates and the fields the "info" command reports.

#include <optional>
#include <string>

#include <openssl/x509.h>

namespace Crypto {

// Shown instead of a validity date that cannot be turned into a calendar
// date (unreadable time, or a year outside 1000..9999).
inline constexpr const char* kUnreadableDate = "--.--.---- --:--";

struct CertInfo {
    std::string subject;    // X509_NAME_oneline form, at most 1023 characters
    std::string issuer;     // same form
    std::string serial;     // upper-case hex, as i2a_ASN1_INTEGER writes it
    std::string algorithm;  // public-key algorithm's long name or dotted OID
    std::string notBefore;  // "%d.%m.%Y %H:%M" in UTC, or kUnreadableDate
    std::string notAfter;   // same form
};

// The fields of the NUL-terminated PEM certificate text (not null; the caller
// keeps it); nothing when it holds no readable certificate. Dates show the
// certificate's own UTC digits in every process time zone. Leaves the
// OpenSSL error queue empty.
std::optional<CertInfo> ReadCertInfo(const char* certificatePem);

// The certificate's serial number as "info" reports it: upper-case hex, as
// i2a_ASN1_INTEGER writes it.
std::string SerialText(const X509* certificate);

}  // namespace Crypto
