#pragma once
// Calendar arithmetic for OLE Automation dates, free of any time zone.
#include <cstdint>

namespace tallowin::platform {

struct CivilTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

[[nodiscard]] double civilToOleDate(const CivilTime& t);
[[nodiscard]] CivilTime oleDateToCivil(double oleDate);
// Seconds since 1970-01-01 (in whatever zone the caller means) to an OLE date and back.
[[nodiscard]] double unixSecondsToOleDate(std::int64_t seconds);
[[nodiscard]] std::int64_t oleDateToUnixSeconds(double oleDate);

}  // namespace tallowin::platform
