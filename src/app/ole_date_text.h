#pragma once
// Dates as the registry keeps them (OLE Automation dates, local time) in the locale's short
// date form.
#include <QDateTime>
#include <QString>

namespace tallowin::app {

[[nodiscard]] QDateTime oleDateToDateTime(double oleDate);
[[nodiscard]] QString shortDateText(double oleDate);

}  // namespace tallowin::app
