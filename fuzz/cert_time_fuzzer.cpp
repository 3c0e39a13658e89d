// Validity times into Crypto::CertTimeToTime64: the first byte is the ASN.1
// type, the rest the time's text. A time whose six fields are all in their
// ordinary ranges must give the instant timegm gives for the same digits,
// and Crypto::CivilFromTime64 must give every instant the date and time that
// gmtime_r gives it, wherever gmtime_r can.

#include <openssl/asn1.h>

#include <cstdint>
#include <ctime>
#include <optional>

#include "fuzz_fixtures.h"
#include "crypto/cert_time.h"
#include "crypto/openssl_owned.h"

namespace {

std::optional<int> Digits(const std::uint8_t* text, std::size_t count) {
    int value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (text[index] < '0' || text[index] > '9') return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

// The instant of a time whose fields are all in range, by the C library;
// nothing for any other time.
std::optional<std::int64_t> ReferenceInstant(int type, const std::uint8_t* text, std::size_t size) {
    const std::size_t yearDigits = type == V_ASN1_UTCTIME ? 2 : type == V_ASN1_GENERALIZEDTIME ? 4 : 0;
    if (yearDigits == 0 || size < yearDigits + 10) return std::nullopt;
    const std::optional<int> year = Digits(text, yearDigits);
    int fields[5] = {};
    for (std::size_t index = 0; index < 5; ++index) {
        const std::optional<int> field = Digits(text + yearDigits + 2 * index, 2);
        if (!field) return std::nullopt;
        fields[index] = *field;
    }
    if (!year || fields[0] < 1 || fields[0] > 12 || fields[1] < 1 || fields[1] > 28 || fields[2] > 23 ||
        fields[3] > 59 || fields[4] > 59) {
        return std::nullopt;
    }
    std::tm calendar{};
    calendar.tm_year = yearDigits == 4 ? *year - 1900 : *year < 70 ? *year + 100 : *year;
    calendar.tm_mon = fields[0] - 1;
    calendar.tm_mday = fields[1];
    calendar.tm_hour = fields[2];
    calendar.tm_min = fields[3];
    calendar.tm_sec = fields[4];
    return static_cast<std::int64_t>(timegm(&calendar));
}

// Traps unless CivilFromTime64 agrees with the C library's calendar on the
// instant; instants gmtime_r cannot take are not compared.
void CheckCivilAgainstGmtime(std::int64_t instant) {
    const auto clock = static_cast<std::time_t>(instant);
    std::tm calendar{};
    if (static_cast<std::int64_t>(clock) != instant || gmtime_r(&clock, &calendar) == nullptr) return;
    const Crypto::CivilTime civil = Crypto::CivilFromTime64(instant);
    if (civil.year != static_cast<std::int64_t>(calendar.tm_year) + 1900 || civil.month != calendar.tm_mon + 1 ||
        civil.day != calendar.tm_mday || civil.hour != calendar.tm_hour || civil.minute != calendar.tm_min ||
        civil.second != calendar.tm_sec) {
        FuzzFixtures::Broken("the date and time differ from gmtime_r's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int type = data[0];
    const Crypto::Owned<ASN1_STRING> time(ASN1_STRING_type_new(type));
    if (!time || ASN1_STRING_set(time.get(), data + 1, static_cast<int>(size - 1)) != 1) return 0;

    const std::optional<std::int64_t> instant = Crypto::CertTimeToTime64(time.get());
    const std::optional<std::int64_t> reference = ReferenceInstant(type, data + 1, size - 1);
    if (reference && instant != reference) FuzzFixtures::Broken("the instant differs from timegm's");
    if (instant) CheckCivilAgainstGmtime(*instant);
    return 0;
}
