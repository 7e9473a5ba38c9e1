/*
 * Converts between calendar dates, seconds since 1970-01-01 and OLE Automation dates (days since
 * 1899-12-30, the fraction holding the time of day), with no time zone involved. Calendar dates
 * pass through a day count from 1970-01-01 built from 400-year Gregorian eras.
 */
#include "platform/ole_date.h"

#include <cmath>

namespace tallowin::platform {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count with the previous year, so each year starts in March and a leap
    // day falls at its end.
    y -= m <= 2;
    // Floor division: a negative year falls into the era below instead of rounding toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: March 1 gives 0 and March 2 gives 1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 0..9 are March to December; 10 and 11 are January and February, which belong to the
    // following year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t kOleEpochToUnixDays = 25569;  // 1899-12-30 .. 1970-01-01

}  // namespace

double unixSecondsToOleDate(std::int64_t seconds)
{
    // 0 seconds gives 25569.0, and 43200 seconds gives 25569.5.
    return static_cast<double>(seconds) / 86400.0 + static_cast<double>(kOleEpochToUnixDays);
}

std::int64_t oleDateToUnixSeconds(double oleDate)
{
    // Rounds to the nearest second, so a floating-point error in the fraction cannot lose a
    // second.
    return static_cast<std::int64_t>(std::llround((oleDate - static_cast<double>(kOleEpochToUnixDays)) * 86400.0));
}

double civilToOleDate(const CivilTime& t)
{
    const auto days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    return unixSecondsToOleDate(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

CivilTime oleDateToCivil(double oleDate)
{
    const auto seconds = oleDateToUnixSeconds(oleDate);
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so -1 second first gives days 0 and rest -1. The correction
    // turns that into day -1 with rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

}  // namespace tallowin::platform
