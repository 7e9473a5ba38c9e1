// No text of the window is cut, elided or covered, in any of its six languages: every panel,
// every step of a scan, the results with large counts, a recovery under way and every dialog
// are shown offscreen and measured with the fonts they are drawn in.
#include <QTest>

#include "layout_check.h"
#include "test_suites.h"
#include "window_tour.h"

namespace tallowin::app::test {

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void everyTextFitsAndNothingOverlaps_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("German") << 2;
        QTest::newRow("French") << 3;
        QTest::newRow("Spanish") << 4;
        QTest::newRow("Italian") << 5;
        QTest::newRow("Portuguese") << 6;
    }

    void everyTextFitsAndNothingOverlaps()
    {
        QFETCH(int, language);
        QStringList problems;
        int stops = 0;
        tourEveryState(language, [&](const QString& stop, QWidget& shown) {
            ++stops;
            QCoreApplication::processEvents();
            for (const auto& problem : layoutProblems(shown))
                problems << stop + QStringLiteral(": ") + problem;
        });
        QVERIFY(stops > 30);
        // One line each: a failure message of its own would be cut after a few of them.
        for (const auto& problem : problems)
            qWarning().noquote() << problem;
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 texts cut or covered").arg(problems.size())));
    }
};

int runLayoutTests(int argc, char** argv)
{
    LayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "layout_test.moc"
