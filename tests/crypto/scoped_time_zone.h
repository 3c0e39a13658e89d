#pragma once
// Runs a test body in another process time zone: sets TZ and re-reads it,
// and puts the previous setting back when the object goes.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* current = std::getenv("TZ")) previous_ = current;
        setenv("TZ", zone, 1);
        tzset();
    }

    // The zone's offset from UTC now, in seconds east; 0 also when the zone
    // is unknown (glibc then falls back to UTC), which lets tests notice a
    // missing time-zone database.
    static long CurrentUtcOffset() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_gmtoff;
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Zones west and east of UTC, with and without daylight-saving time.
inline constexpr const char* kTestTimeZones[] = {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Europe/Berlin"};
