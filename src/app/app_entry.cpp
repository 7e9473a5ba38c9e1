#include "app/app_entry.h"

#include <QApplication>
#include <QTimer>

#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/system_bindings.h"

namespace tallowin::app {
namespace {

// The program's arguments as the system gives them: on Windows from the wide command line, so
// a path in any script survives; elsewhere decoded as the locale says.
QStringList argumentsOf(const QCoreApplication&)
{
    auto arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

// Signals the running copy, if there is one; true when this process should end now.
bool signalledRunningCopy(const CommandLine& line)
{
    const auto request = line.uninstall ? InstanceRequest::Uninstall : InstanceRequest::Restore;
    const bool found = signalRunningCopy(request);
    // /UNINSTALL never opens a window, whether or not a copy was found.
    return found || line.uninstall;
}

}  // namespace

int runTallowin(int argc, char* argv[])
{
    CommandLine line;
    {
        // No window and no display are needed to read the arguments and talk to the running copy.
        const QCoreApplication core(argc, argv);
        line = parseCommandLine(argumentsOf(core));
        for (const auto& error : line.errors)
            std::cerr << error << '\n';
        if (signalledRunningCopy(line))
            return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallowin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tallowin"));

    auto options = defaultWindowOptions();
    options.driveMappings = line.driveMappings;
    options.autoDrives = line.autoDrives;
    MainWindow window(std::move(options));

    // Made after the window and gone before it, so no handler outlives what it calls.
    const auto events = receiveSystemEvents({[&window] { window.restoreRequested(); },
                                             [&window] { window.uninstallRequested(); },
                                             [&window] { window.DeviceChange(); }});
    if (!events->receivesRequests())
        std::cerr << "Tallowin: the single-instance channel could not be opened\n";

    window.show();
    if (const int quitAfter = qEnvironmentVariableIntValue("TALLOWIN_QUIT_AFTER_MS"); quitAfter > 0)
        QTimer::singleShot(quitAfter, &application, &QApplication::quit);
    return QApplication::exec();
}

}  // namespace tallowin::app
