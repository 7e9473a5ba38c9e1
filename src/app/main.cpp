// The desktop program. For now the window opens and closes; the panels come later.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tallowin"));
    window.setFixedSize(860, 632);
    QLabel label(QStringLiteral("Tallowin"), &window);
    label.move(20, 20);
    window.show();
    if (qEnvironmentVariableIsSet("TALLOWIN_QUIT_AFTER_MS"))
        QTimer::singleShot(qEnvironmentVariableIntValue("TALLOWIN_QUIT_AFTER_MS"), &app, &QApplication::quit);
    return app.exec();
}
