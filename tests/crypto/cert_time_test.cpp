#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "scoped_time_zone.h"
#include "crypto/cert_time.h"
#include "test_pki.h"

namespace {

struct TimeCase {
    int type;
    std::string text;
    std::optional<std::int64_t> expected;  // seconds since the epoch, UTC; nullopt: unconvertible
};

// Expected instants from `date -u -d ... +%s`.
constexpr std::int64_t k2050 = 2524608000;

const TimeCase kTimeCases[] = {
    // UTCTime: the century pivot is 70.
    {V_ASN1_UTCTIME, "690101000000Z", 3124224000},  // 2069
    {V_ASN1_UTCTIME, "700101000000Z", 0},           // 1970
    {V_ASN1_UTCTIME, "491231235959Z", 2524607999},  // 2049
    {V_ASN1_UTCTIME, "500101000000Z", k2050},       // 2050, not 1950
    {V_ASN1_UTCTIME, "210831173351Z", 1630431231},
    {V_ASN1_UTCTIME, "701201000000Z", 28857600},   // month 12 is December
    {V_ASN1_UTCTIME, "000301000000Z", 951868800},  // 2000 is a leap year
    {V_ASN1_UTCTIME, "500101000000", k2050},       // exactly the six fields
    {V_ASN1_UTCTIME, "500101000000+0300", k2050},  // offset ignored
    // GeneralizedTime: four-digit year; suffixes ignored.
    {V_ASN1_GENERALIZEDTIME, "20500101000000Z", k2050},
    {V_ASN1_GENERALIZEDTIME, "20500101000000.123Z", k2050},
    {V_ASN1_GENERALIZEDTIME, "20500101000000+0300", k2050},
    {V_ASN1_GENERALIZEDTIME, "19500101000000Z", -631152000},  // before the epoch is a value
    {V_ASN1_GENERALIZEDTIME, "20240229120000Z", 1709208000},
    {V_ASN1_GENERALIZEDTIME, "99991231235959Z", 253402300799},
    // Too short for the six fields.
    {V_ASN1_UTCTIME, "", std::nullopt},
    {V_ASN1_UTCTIME, "5001010000Z", std::nullopt},  // no seconds
    {V_ASN1_UTCTIME, "50010100000", std::nullopt},  // 11 characters
    {V_ASN1_GENERALIZEDTIME, "205001010000Z", std::nullopt},
    {V_ASN1_GENERALIZEDTIME, "500101000000Z", std::nullopt},  // a UTCTime text under the other type
    // Other types.
    {V_ASN1_OCTET_STRING, "500101000000Z", std::nullopt},
    {V_ASN1_IA5STRING, "20500101000000Z", std::nullopt},
    // Characters that are not digits, including those next to '0' and '9'.
    {V_ASN1_UTCTIME, "5O0101000000Z", std::nullopt},
    {V_ASN1_UTCTIME, "5/0101000000Z", std::nullopt},
    {V_ASN1_UTCTIME, "50010100005:Z", std::nullopt},
    {V_ASN1_UTCTIME, " 00101000000Z", std::nullopt},
    {V_ASN1_UTCTIME, "-10101000000Z", std::nullopt},
    {V_ASN1_GENERALIZEDTIME, "2050010100000AZ", std::nullopt},
    {V_ASN1_UTCTIME, "5001" + std::string(2, '\0') + "000000Z", std::nullopt},  // zero bytes
    // Months that do not exist.
    {V_ASN1_UTCTIME, "500001000000Z", std::nullopt},
    {V_ASN1_UTCTIME, "501301000000Z", std::nullopt},
};

TEST(CertTimeToTime64, ReadsTheDigitsAsUtc) {
    for (const TimeCase& row : kTimeCases) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " text \"" + row.text + "\"");
        const Crypto::Owned<ASN1_TIME> time = TestPki::MakeAsn1Time(row.type, row.text);
        EXPECT_EQ(Crypto::CertTimeToTime64(time.get()), row.expected);
    }
}

TEST(CertTimeToTime64, DoesNotDependOnTheProcessTimeZone) {
    const Crypto::Owned<ASN1_TIME> summer = TestPki::MakeAsn1Time(V_ASN1_UTCTIME, "210731173351Z");
    for (const char* zone : kTestTimeZones) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone scopedZone(zone);
        EXPECT_EQ(Crypto::CertTimeToTime64(summer.get()), 1627752831);
    }
}

TEST(CertTimeToTime64, NullTimeIsUnconvertible) { EXPECT_EQ(Crypto::CertTimeToTime64(nullptr), std::nullopt); }

struct CivilCase {
    std::int64_t seconds;
    std::int64_t year;
    int month, day, hour, minute, second;
};

// Instants from `date -u -d ... +%s`; year 0 counted on from 0001-01-01.
const CivilCase kCivilCases[] = {
    {0, 1970, 1, 1, 0, 0, 0},
    {-1, 1969, 12, 31, 23, 59, 59},            // before the epoch: the day before
    {951827696, 2000, 2, 29, 12, 34, 56},      // a century that is a leap year
    {4107542400, 2100, 3, 1, 0, 0, 0},         // a century that is not
    {-11670976372, 1600, 2, 29, 6, 7, 8},      // a leap day of the era before
    {253402300799, 9999, 12, 31, 23, 59, 59},  // the last second with four digits
    {253402300800, 10000, 1, 1, 0, 0, 0},
    {-62135596800, 1, 1, 1, 0, 0, 0},
    {-62162121600, 0, 2, 29, 0, 0, 0},  // year 0 is a leap year
    {-62167219201, -1, 12, 31, 23, 59, 59},
};

TEST(CivilFromTime64, GivesTheUtcDateAndTimeOfEveryInstant) {
    for (const CivilCase& row : kCivilCases) {
        SCOPED_TRACE(row.seconds);
        const Crypto::CivilTime civil = Crypto::CivilFromTime64(row.seconds);
        EXPECT_EQ(civil.year, row.year);
        EXPECT_EQ(civil.month, row.month);
        EXPECT_EQ(civil.day, row.day);
        EXPECT_EQ(civil.hour, row.hour);
        EXPECT_EQ(civil.minute, row.minute);
        EXPECT_EQ(civil.second, row.second);
    }
}

}  // namespace
