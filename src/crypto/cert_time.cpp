#include "crypto/cert_time.h"

#include <cstdio>
#include <ctime>

#include <openssl/err.h>

#include "crypto/openssl_owned.h"

namespace Crypto {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The instant, in seconds since 1970-01-01 00:00:00 UTC, of hour:minute:second
// on the day that many days after 1970-01-01, each field carried over linearly.
constexpr std::int64_t InstantOf(std::int64_t days, std::int64_t hour, std::int64_t minute, std::int64_t second) {
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Reads the two-digit field at offset; nullopt unless both are ASCII digits.
// The caller has checked that offset + 2 lies within the text.
std::optional<int> ReadTwoDigits(const unsigned char* text, int offset) {
    const unsigned char tens = text[offset];
    const unsigned char ones = text[offset + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
    return (tens - '0') * 10 + (ones - '0');
}

// Days from 1970-01-01 to the first day of the given month of the proleptic
// Gregorian calendar; month is 1..12. Counts from March so that the leap day
// falls at the end of each counted year.
std::int64_t DaysFromCivil(std::int64_t year, int month) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The year, month (1..12) and day of the given number of days since
// 1970-01-01, counting as DaysFromCivil does: in eras of 400 years, each
// year from March so that the leap day falls at its end.
void CivilFromDays(std::int64_t days, CivilTime& civil) {
    const std::int64_t marchDays = days + 719468;  // days since 0000-03-01
    const std::int64_t era = (marchDays >= 0 ? marchDays : marchDays - 146096) / 146097;
    const std::int64_t dayOfEra = marchDays - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
    civil.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    civil.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    civil.year = era * 400 + yearOfEra + (civil.month <= 2 ? 1 : 0);
}

}  // namespace

CivilTime CivilFromTime64(std::int64_t seconds) {
    // Floor division: an instant before 1970 belongs to the day it falls in.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    CivilTime civil{};
    CivilFromDays(days, civil);
    civil.hour = static_cast<int>(secondOfDay / 3600);
    civil.minute = static_cast<int>(secondOfDay / 60 % 60);
    civil.second = static_cast<int>(secondOfDay % 60);
    return civil;
}

std::optional<std::int64_t> CertTimeToTime64(const ASN1_TIME* time) {
    if (time == nullptr) return std::nullopt;
    const int type = ASN1_STRING_type(time);
    const int yearDigits = type == V_ASN1_UTCTIME ? 2 : type == V_ASN1_GENERALIZEDTIME ? 4 : 0;
    if (yearDigits == 0) return std::nullopt;
    // The year, then month, day, hour, minute and second, two digits each.
    const int fieldsLength = yearDigits + 5 * 2;
    const unsigned char* text = ASN1_STRING_get0_data(time);
    if (text == nullptr || ASN1_STRING_length(time) < fieldsLength) return std::nullopt;

    // At most seven two-digit fields: a four-digit year counts as two.
    int fields[7] = {};
    const int fieldCount = fieldsLength / 2;
    for (int index = 0; index < fieldCount; ++index) {
        const std::optional<int> field = ReadTwoDigits(text, index * 2);
        if (!field) return std::nullopt;
        fields[index] = *field;
    }
    const int* rest = fields + yearDigits / 2;
    const std::int64_t year = yearDigits == 4  ? fields[0] * 100 + fields[1]
                              : fields[0] < 70 ? 2000 + fields[0]
                                               : 1900 + fields[0];
    const int month = rest[0];
    if (month < 1 || month > 12) return std::nullopt;
    // Day, hour, minute and second carry over linearly, as timegm does
    // (second 60 is the first second of the next minute).
    const std::int64_t days = DaysFromCivil(year, month) + rest[1] - 1;
    return InstantOf(days, rest[2], rest[3], rest[4]);
}

std::optional<std::int64_t> Asn1TimeInstant(const ASN1_TIME* time) {
    std::tm fields{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    const std::int64_t days =
        DaysFromCivil(fields.tm_year + std::int64_t{1900}, fields.tm_mon + 1) + fields.tm_mday - 1;
    return InstantOf(days, fields.tm_hour, fields.tm_min, fields.tm_sec);
}

std::string IsoTimeText(std::int64_t seconds) {
    const CivilTime civil = CivilFromTime64(seconds);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, civil.hour, civil.minute, civil.second);
    return text;
}

std::optional<std::int64_t> ParseIsoTime(std::string_view text) {
    // YYYY-MM-DDThh:mm:ssZ: the separators where they belong, digits between.
    constexpr std::string_view kForm = "0000-00-00T00:00:00Z";
    if (text.size() != kForm.size()) return std::nullopt;
    std::string digits;
    for (std::size_t index = 0; index < kForm.size(); ++index) {
        const char expected = kForm[index];
        if (expected == '0') {
            if (text[index] < '0' || text[index] > '9') return std::nullopt;
            digits += text[index];
        } else if (text[index] != expected) {
            return std::nullopt;
        }
    }
    // OpenSSL checks the calendar: month, day of that month, hour, minute, second.
    const Owned<ASN1_STRING> time(ASN1_TIME_new());
    if (!time || ASN1_TIME_set_string_X509(time.get(), (digits + "Z").c_str()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return Asn1TimeInstant(time.get());
}

bool CertificateExpired(const X509* certificate, std::int64_t now) {
    const std::optional<std::int64_t> notAfter = CertTimeToTime64(X509_get0_notAfter(certificate));
    return !notAfter || now > *notAfter;
}

}  // namespace Crypto
