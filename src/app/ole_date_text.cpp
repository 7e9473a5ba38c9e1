/*
 * Converts OLE Automation dates (whole days from 30 December 1899, with the time of day in the
 * fraction) to QDateTime, and to the locale's short date text.
 */
#include "app/ole_date_text.h"

#include <QLocale>

#include <cmath>

namespace tallowin::app {
namespace {

const QDate kOleEpoch {1899, 12, 30};
constexpr double kMillisecondsPerDay = 86'400'000.0;

}  // namespace

QDateTime oleDateToDateTime(double oleDate)
{
    if (!std::isfinite(oleDate))
        return {};
    // Before the epoch the fraction still counts forward from midnight.
    const double days = std::trunc(oleDate);
    // For -1.25, days is -1 and the fraction is 0.25, which gives 29 December 1899 at 06:00.
    const double fraction = std::abs(oleDate - days);
    const QDate date = kOleEpoch.addDays(static_cast<qint64>(days));
    // A fraction that rounds up to a full day wraps to midnight of the same date.
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::round(fraction * kMillisecondsPerDay)) %
                                                       static_cast<int>(kMillisecondsPerDay));
    return QDateTime(date, time);
}

QString shortDateText(double oleDate)
{
    return QLocale().toString(oleDateToDateTime(oleDate).date(), QLocale::ShortFormat);
}

}  // namespace tallowin::app
