#pragma once
// Validity times of X.509 certificates as clock values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/asn1.h>
#include <openssl/x509.h>

namespace Crypto {

// Returns the UTC instant of a certificate's notBefore/notAfter as seconds
// since 1970-01-01 00:00:00 UTC. UTCTime (YYMMDDhhmmss...) maps YY < 70 to
// 20YY and the rest to 19YY; GeneralizedTime (YYYYMMDDhhmmss...) carries the
// year itself. The digits are read as UTC; whatever follows the seconds
// (fraction, "Z", an offset) is ignored. Returns std::nullopt for a null
// time, another ASN.1 type, a text too short for its six fields, fields
// that are not digits, or a month outside 01..12. Reads only the time's own
// bytes; the caller keeps ownership.
std::optional<std::int64_t> CertTimeToTime64(const ASN1_TIME* time);

// A date of the proleptic Gregorian calendar and a time of day, in UTC.
struct CivilTime {
    std::int64_t year;  // astronomical: the year before 1 is 0
    int month;          // 1..12
    int day;            // 1..31
    int hour;           // 0..23
    int minute;         // 0..59
    int second;         // 0..59
};

// The UTC date and time of an instant in seconds since 1970-01-01 00:00:00
// UTC, for every value (the inverse of CertTimeToTime64's day count).
// Computed here rather than by the C library, whose range differs between
// platforms, so that every platform shows the same digits.
CivilTime CivilFromTime64(std::int64_t seconds);

// The instant of an ASN.1 time as OpenSSL reads it (UTCTime years 50..99 as
// 19YY, an offset from UTC applied, the calendar checked); nothing for a time
// that OpenSSL does not accept. For times signed by others, such as a
// signature's signingTime.
std::optional<std::int64_t> Asn1TimeInstant(const ASN1_TIME* time);

// The instant in the form YYYY-MM-DDThh:mm:ssZ (ISO 8601, UTC).
std::string IsoTimeText(std::int64_t seconds);

// The instant that text names in the form YYYY-MM-DDThh:mm:ssZ; nothing for
// any other form or a date that is not in the calendar.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);

// True when the certificate may no longer sign at the time now (seconds since
// the epoch): now is later than its notAfter (equal is still valid), or its
// notAfter cannot be read. notBefore is not examined.
bool CertificateExpired(const X509* certificate, std::int64_t now);

}  // namespace Crypto
