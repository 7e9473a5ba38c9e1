#pragma once
// A walk through everything the window shows, in one language: each panel idle, every step of
// a running scan with counts as large as real volumes give, the results of a real scan and of a
// store with thousands of finds per type, a recovery under way, and every dialog with the texts
// it shows. The layout test measures each stop; the screenshot tool saves it.
#include <QString>
#include <QWidget>

#include <functional>

namespace tallowin::app::test {

// Calls `visit` with a name and the window or dialog as shown, for each stop.
void tourEveryState(int language, const std::function<void(const QString& stop, QWidget& shown)>& visit);

}  // namespace tallowin::app::test
