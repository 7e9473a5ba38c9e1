#include "app/app_entry.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/instance_channel.h"
#include "app/main_window.h"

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
bool signalledRunningCopy(int argc, char* argv[], const CommandLine& line, const QString& name)
{
    // No window and no display are needed to talk to the running copy.
    QCoreApplication core(argc, argv);
    const auto request = line.uninstall ? InstanceRequest::Uninstall : InstanceRequest::Restore;
    if (line.uninstall || instanceRunning(name)) {
        if (signalRunningInstance(name, request))
            QThread::msleep(static_cast<unsigned long>(kSignalGrace.count()));
        return true;
    }
    return false;
}

}  // namespace

int runTallowin(int argc, char* argv[])
{
    const auto line = parseCommandLine(argumentsOf(argc, argv));
    for (const auto& error : line.errors)
        std::cerr << error << '\n';
    const QString name = defaultInstanceName();
    // /UNINSTALL never opens a window, whether or not a copy was found.
    if (signalledRunningCopy(argc, argv, line, name))
        return 0;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallowin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tallowin"));

    auto options = defaultWindowOptions();
    options.driveMappings = line.driveMappings;
    options.autoDrives = line.autoDrives;
    MainWindow window(std::move(options));

    InstanceServer server(name);
    if (!server.listen())
        std::cerr << "Tallowin: the single-instance channel could not be opened\n";
    QObject::connect(&server, &InstanceServer::restoreRequested, &window, &MainWindow::restoreRequested);
    QObject::connect(&server, &InstanceServer::uninstallRequested, &window, &MainWindow::uninstallRequested);

    window.show();
    if (const int quitAfter = qEnvironmentVariableIntValue("TALLOWIN_QUIT_AFTER_MS"); quitAfter > 0)
        QTimer::singleShot(quitAfter, &application, &QApplication::quit);
    return QApplication::exec();
}

}  // namespace tallowin::app
