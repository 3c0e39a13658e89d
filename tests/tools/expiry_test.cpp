// Certificates that end soon, or have ended, said in time by check.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "provisioning/drive_report.h"

namespace {

// Day counts round down: 9 days and an hour before the end still reads 9 days. A time 31 days
// ahead gives no notice at all, so the warning starts at exactly 30 days.
TEST(ExpiryNotice, WarnsThirtyDaysAheadAndSaysPlainlyWhenItHasExpired) {
    constexpr std::int64_t kDay = 86400;
    const std::int64_t end = 1797811200;  // 21.12.2026 00:00 UTC
    // The end instant itself still counts as "within a day". Only from one second past it does the
    // text switch to expired, and it stays so however long ago.
    const std::pair<std::int64_t, const char*> cases[] = {
        {end - 31 * kDay, ""},
        {end - 30 * kDay, "the certificate expires in 30 days, on 21.12.2026"},
        {end - 9 * kDay - 3600, "the certificate expires in 9 days, on 21.12.2026"},
        {end - kDay, "the certificate expires in 1 day, on 21.12.2026"},
        {end - 60, "the certificate expires within a day, on 21.12.2026"},
        {end, "the certificate expires within a day, on 21.12.2026"},
        {end + 1, "the certificate expired on 21.12.2026"},
        {end + 400 * kDay, "the certificate expired on 21.12.2026"},
    };
    for (const auto& [now, text] : cases) EXPECT_EQ(Tool::ExpiryNotice(end, now), text) << now;
}

}  // namespace
