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

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Signals the running copy, if there is one; true when this process should end now.
bool signalledRunningCopy(int argc, char* argv[], const CommandLine& line)
{
    // No window and no display are needed to talk to the running copy.
    QCoreApplication core(argc, argv);
    const auto request = line.uninstall ? InstanceRequest::Uninstall : InstanceRequest::Restore;
    const bool found = signalRunningCopy(request);
    // /UNINSTALL never opens a window, whether or not a copy was found.
    return found || line.uninstall;
}

}  // namespace

int runTallowin(int argc, char* argv[])
{
    const auto line = parseCommandLine(argumentsOf(argc, argv));
    for (const auto& error : line.errors)
        std::cerr << error << '\n';
    if (signalledRunningCopy(argc, argv, line))
        return 0;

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
