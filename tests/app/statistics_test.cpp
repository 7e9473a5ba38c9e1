// The install-statistics report against a small HTTP server on 127.0.0.1: what is sent, that
// it is attempted once whatever the answer, and never offline or by an advanced scan.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "app/advanced_scan_panel.h"
#include "app/quick_scan_panel.h"
#include "app_test_support.h"
#include "platform/http_get.h"
#include "settings/install_stat.h"
#include "settings/registry_helpers.h"
#include "test_suites.h"

#include <future>

namespace tallowin::app::test {
namespace {

// The link always reports online and sends on the caller's thread, dropping httpGet's result, so a
// request is fully served before SendInstallStat returns.
StatsLink onlineLink()
{
    return {[] { return true; },
            [](const std::string& url, const std::string& agent) { static_cast<void>(platform::httpGet(url, agent)); }};
}

// Everything up to the first CRLF is kept; if there is no CRLF, indexOf gives -1 and left(-1)
// returns the whole head.
QByteArray requestLine(const QByteArray& head) { return head.left(head.indexOf("\r\n")); }

bool installStatWritten(platform::Registry& reg)
{
    // This checks only that the value exists, whatever it holds, unlike RegReadBool.
    return reg.read(RegRoot::CurrentUser, SettingsKey, "InstallStat").has_value();
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    quint16 port = 0;
    {
        // The server is opened only to be handed a free port, and it closes when this block ends,
        // leaving that port unanswered.
        LoopbackHttpServer probe({httpAnswer(200)});
        port = probe.port();
    }
    return port;
}

}  // namespace

class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void requestCarriesTheQueryAndUserAgent()
    {
        TempDir dir;
        LoopbackHttpServer server({httpAnswer(200)});
        platform::Registry reg(dir / "user.reg");
        // Traced: "d12 rio&x=1" is upper-cased to "D12 RIO&X=1", then space becomes %20, "&"
        // becomes %26 and "=" becomes %3D.
        RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "CompilerVersion", "d12 rio&x=1");
        QCOMPARE(SendInstallStat(reg, server.url("/install"), onlineLink()), InstallStatOutcome::Attempted);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t {1});
        // The tag arrives in capitals; every value is percent-encoded.
        QCOMPARE(requestLine(requests[0]),
                 QByteArray("GET /install?partner=QUENWOOD5_BRINDLECORE&build=5.0&compiler=D12%20RIO%26X%3D1 HTTP/1.1"));
        QVERIFY(requests[0].contains("\r\nUser-Agent: Mozilla/5.0 Indy\r\n"));
        QVERIFY(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "InstallStat"));
    }

    void missingTagEndsTheAddressAfterCompiler()
    {
        // With an empty compiler value, the address ends at "compiler=" with nothing after it.
        QCOMPARE(installStatUrl("http://127.0.0.1/install", PartnerId, BuildNumber, ""),
                 std::string("http://127.0.0.1/install?partner=QUENWOOD5_BRINDLECORE&build=5.0&compiler="));
    }

    void redirectsAreFollowed()
    {
        TempDir dir;
        // Two answers are queued: a 302 pointing to "/moved", then a 200. The second request shows
        // that the relative Location was sent to the same server.
        LoopbackHttpServer server({httpAnswer(302, "Location: /moved\r\n"), httpAnswer(200)});
        platform::Registry reg(dir / "user.reg");
        SendInstallStat(reg, server.url("/install"), onlineLink());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t {2});
        QCOMPARE(requestLine(requests[1]), QByteArray("GET /moved HTTP/1.1"));
    }

    // QTest runs the next function once per row. Status 0 is the row with no server at all.
    void failedOrRefusedRequestsStillCountAsAttempted_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("nobody listening") << 0;
    }
    void failedOrRefusedRequestsStillCountAsAttempted()
    {
        QFETCH(int, status);
        TempDir dir;
        platform::Registry reg(dir / "user.reg");
        // The closed port makes the connection fail outright, yet the outcome is still Attempted.
        if (status == 0) {
            const auto url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/install";
            QCOMPARE(SendInstallStat(reg, url, onlineLink()), InstallStatOutcome::Attempted);
        } else {
            LoopbackHttpServer server({httpAnswer(status)});
            QCOMPARE(SendInstallStat(reg, server.url("/install"), onlineLink()), InstallStatOutcome::Attempted);
            QCOMPARE(server.requests().size(), std::size_t {1});
        }
        // The flag is set even though the request failed, so the report is never repeated.
        QVERIFY(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "InstallStat"));
    }

    void offlineSendsNothingAndTriesAgainLater()
    {
        TempDir dir;
        LoopbackHttpServer server({httpAnswer(200)});
        platform::Registry reg(dir / "user.reg");
        // This copies the online link and changes only isOnline, so the sending function stays the
        // same.
        StatsLink offline = onlineLink();
        offline.isOnline = [] { return false; };
        QCOMPARE(SendInstallStat(reg, server.url("/install"), offline), InstallStatOutcome::Offline);
        QVERIFY(server.requests().empty());
        QVERIFY(!installStatWritten(reg));
        // Nothing is written, so installStatPending stays true and a later start can send the
        // report.
        QVERIFY(installStatPending(reg));
    }

    // Through the window: the quick scan's start sends it once; the advanced scan never does.
    void onlyTheFirstQuickScanReports()
    {
        TempDir dir;
        LoopbackHttpServer server({httpAnswer(200)});
        auto options = isolatedOptions(dir, {});
        options.statsUrl = server.url("/install");
        options.statsLink = onlineLink();
        MainWindow window(std::move(options));
        DialogAnswerer answerer;  // no drive: every start ends with "Drive not found!"

        // The advanced scan runs first, so its silence is checked before any quick scan could have
        // set the flag.
        window.Tab2Click();
        click(window.panel2->startButton);
        QVERIFY(server.requests().empty());
        QVERIFY(!installStatWritten(window.registry()));

        window.Tab1Click();
        click(window.panel1->startButton);
        QCOMPARE(server.requests().size(), std::size_t {1});
        QVERIFY(RegReadBool(window.registry(), RegRoot::CurrentUser, SettingsKey, "InstallStat"));
        // The second quick start finds InstallStat already set, and the request count stays at
        // one.
        click(window.panel1->startButton);
        QCOMPARE(server.requests().size(), std::size_t {1});
    }

    void windowOfflineDoesNotReport()
    {
        TempDir dir;
        LoopbackHttpServer server({httpAnswer(200)});
        auto options = isolatedOptions(dir, {});
        options.statsUrl = server.url("/install");  // offline by default
        MainWindow window(std::move(options));
        DialogAnswerer answerer;
        click(window.panel1->startButton);
        // The dialog text shows that the start ran until it found no drive.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")), QStringList {QStringLiteral("Drive not found!")});
        QVERIFY(server.requests().empty());
        QVERIFY(!installStatWritten(window.registry()));
    }

    // The window's own link sends the request from a thread of its own: the caller has moved on
    // while the server still holds the request unanswered, whatever the server does.
    void theWindowNeverWaitsForTheRequest()
    {
        TempDir dir;
        // A bare QTcpServer answers nothing until the test writes to it, which holds the request
        // open for as long as needed.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        platform::Registry reg(dir / "user.reg");
        // The window's default link is kept for its sending function, and only isOnline is forced
        // true.
        auto link = defaultWindowOptions().statsLink;
        link.isOnline = [] { return true; };
        const auto url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/install";
        // SendInstallStat has returned and the flag is written before the server has even accepted
        // the connection.
        QCOMPARE(SendInstallStat(reg, url, link), InstallStatOutcome::Attempted);
        QVERIFY(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "InstallStat"));
        // Only now is the request taken up, and its sender is still waiting for the answer.
        QVERIFY(server.waitForNewConnection(4000));
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray head;
        // Reading continues until the blank line that ends the headers, or stops when 2 s pass
        // with no data.
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
            head += socket->readAll();
        QVERIFY(head.startsWith("GET /install?partner="));
        // A connection that is still open shows the background sender is still waiting for its
        // answer.
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        // Answering lets the background sender finish instead of waiting on a dead socket.
        socket->write(httpAnswer(200));
        socket->waitForBytesWritten(1000);
    }

    // A server that answers a byte at a time cannot hold the request past its total limit: the
    // limit is on the whole request, not on each receive.
    void aTricklingServerCannotHoldTheRequestPastItsLimit()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const auto url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/install";
        const platform::HttpLimits limits {std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)};
        QElapsedTimer clock;
        clock.start();
        // httpGet runs on another thread, so this thread can act as the slow server.
        auto request = std::async(std::launch::async, [&] { return platform::httpGet(url, "test", limits); });
        QVERIFY(server.waitForNewConnection(4000));
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray head;
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
            head += socket->readAll();
        // The promised 100000-byte body is far more than will ever arrive.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // At one byte every 200 ms or more, 100000 bytes would take about 20000 s, so only the
        // request's own limit can end it; the 20 s cap stops the loop if the limit fails.
        while (request.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && clock.elapsed() < 20000) {
            socket->write("x");
            socket->waitForBytesWritten(100);
            QTest::qWait(200);
        }
        QVERIFY(request.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
        // A false result means the request gave up rather than returning the body.
        QVERIFY(!request.get());
        // On failure, the elapsed milliseconds are printed as the message.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    }

    void addressComesFromTheEnvironmentFirst()
    {
        // The earlier value is saved so it can be put back at the end of the test.
        const auto saved = qgetenv("TALLOWIN_STATS_URL");
        qputenv("TALLOWIN_STATS_URL", "http://127.0.0.1:1/elsewhere");
        QCOMPARE(statsAddress(), std::string("http://127.0.0.1:1/elsewhere"));
        qunsetenv("TALLOWIN_STATS_URL");
        // With no variable set, the built-in address is used, which contains ".invalid/".
        QVERIFY(statsAddress().find(".invalid/") != std::string::npos);
        qputenv("TALLOWIN_STATS_URL", saved);
    }
};

int runStatisticsTests(int argc, char** argv)
{
    StatisticsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "statistics_test.moc"
