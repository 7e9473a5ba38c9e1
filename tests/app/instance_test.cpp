// One running copy: the wire form of the two requests, the channel in one process, and real
// processes of the program signalling each other.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include <unistd.h>

#include "app/command_line.h"
#include "app/instance_channel.h"
#include "app/system_bindings.h"
#include "app_test_support.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// Limit for each wait on a started program: its start, its socket appearing, and its end.
constexpr int kProcessWaitMs = 20000;

// Environment for a real program run: an offscreen display, and runtime, config and cache folders
// inside the temp folder, so the instance socket and the settings stay inside the test. The
// statistics address points at the loopback.
QProcessEnvironment programEnvironment(const TempDir& dir)
{
    // A runtime folder others can read is refused, and the channel would land elsewhere.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.path().string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((dir / "cache").string()));
    env.insert(QStringLiteral("TALLOWIN_STATS_URL"), QStringLiteral("http://127.0.0.1:9/install"));
    return env;
}

// A started program that is killed on destruction if it is still running, so a failed check never
// leaves a process behind.
struct Program {
    QProcess process;
    Program(const TempDir& dir, const QStringList& arguments)
    {
        process.setProcessEnvironment(programEnvironment(dir));
        // TALLOWIN_APP is a string-literal macro naming the program to run.
        process.start(QStringLiteral(TALLOWIN_APP), arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

}  // namespace

class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    void startArgumentIsTrimmedAndInCapitals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("uninstall");
        // Only the first argument counts, trimmed of blanks and compared without regard to case;
        // /UNINSTALL given as the second argument is ignored.
        QTest::newRow("plain") << QStringList {"/UNINSTALL"} << true;
        QTest::newRow("small letters") << QStringList {"/uninstall"} << true;
        QTest::newRow("mixed case with blanks") << QStringList {" \t/UnInstall \n"} << true;
        QTest::newRow("second argument only") << QStringList {"file.txt", "/UNINSTALL"} << false;
        QTest::newRow("a file name") << QStringList {"C:\\file.txt"} << false;
        QTest::newRow("none") << QStringList {} << false;
    }
    void startArgumentIsTrimmedAndInCapitals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, uninstall);
        QCOMPARE(parseCommandLine(arguments).uninstall, uninstall);
    }

    void driveOptionsAreCollected()
    {
        // Both the separate and the "=" form of --drive are kept. "nonsense" is the only value
        // dropped, and it gives the single error.
        const auto line = parseCommandLine({"--drive", "E:=/tmp/a.img", "--drive=F:=/dev/sdb1", "--no-auto-drives",
                                            "--drive", "nonsense"});
        QCOMPARE(line.driveMappings, (std::vector<std::string> {"E:=/tmp/a.img", "F:=/dev/sdb1"}));
        QVERIFY(!line.autoDrives);
        QCOMPARE(line.errors.size(), std::size_t {1});
    }

    void requestsNeedTheirOwnNumber_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("request");  // -1: ignored
        // Each request word must carry its own number: the right word with the other request's
        // number is ignored, as are unknown words and an empty line.
        QTest::newRow("restore") << QByteArray("DRestore 1140\n") << static_cast<int>(InstanceRequest::Restore);
        QTest::newRow("uninstall") << QByteArray("DUninstall 1141\n") << static_cast<int>(InstanceRequest::Uninstall);
        QTest::newRow("restore, wrong number") << QByteArray("DRestore 1141\n") << -1;
        QTest::newRow("uninstall, wrong number") << QByteArray("DUninstall 1140\n") << -1;
        QTest::newRow("unknown") << QByteArray("Other 1140\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void requestsNeedTheirOwnNumber()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, request);
        const auto decoded = decodeRequest(line);
        QCOMPARE(decoded ? static_cast<int>(*decoded) : -1, request);
        // A decoded line encodes back to the same bytes, newline included.
        if (request >= 0)
            QCOMPARE(encodeRequest(static_cast<InstanceRequest>(request)), line);
    }

    void channelCarriesBothRequests()
    {
        TempDir dir;
        const QString name = QString::fromStdString((dir / "channel").string());
        // With no server, the name is not running and a signal reports failure.
        QVERIFY(!instanceRunning(name));
        QVERIFY(!signalRunningInstance(name, InstanceRequest::Restore));
        InstanceServer server(name);
        QVERIFY(server.listen());
        QVERIFY(instanceRunning(name));
        QSignalSpy restore(&server, &InstanceServer::restoreRequested);
        QSignalSpy uninstall(&server, &InstanceServer::uninstallRequested);
        QVERIFY(signalRunningInstance(name, InstanceRequest::Restore));
        QTRY_COMPARE(restore.count(), 1);
        QVERIFY(signalRunningInstance(name, InstanceRequest::Uninstall));
        QTRY_COMPARE(uninstall.count(), 1);
        // The uninstall request did not also fire restore.
        QCOMPARE(restore.count(), 1);
    }

    // What the program's entry uses: each request reaches its own handler of the receiver,
    // and a second start finds no copy once the receiver is gone.
    void runningCopyHearsEachRequestInItsHandler()
    {
        // No receiver exists yet in this process, so no copy answers.
        QVERIFY(!signalRunningCopy(InstanceRequest::Restore));
        int restores = 0;
        int uninstalls = 0;
        {
            // The third handler is left empty. The receiver lives only inside this block, and
            // after it no running copy is found.
            const auto events = receiveSystemEvents({[&] { ++restores; }, [&] { ++uninstalls; }, {}});
            QVERIFY(events->receivesRequests());
            QElapsedTimer timer;
            timer.start();
            QVERIFY(signalRunningCopy(InstanceRequest::Restore));
            // signalRunningCopy waits at least kSignalGrace after sending before it returns.
            QVERIFY(timer.elapsed() >= kSignalGrace.count());
            QTRY_COMPARE(restores, 1);
            QCOMPARE(uninstalls, 0);
            QVERIFY(signalRunningCopy(InstanceRequest::Uninstall));
            QTRY_COMPARE(uninstalls, 1);
            QCOMPARE(restores, 1);
        }
        QVERIFY(!signalRunningCopy(InstanceRequest::Uninstall));
    }

    // The channel's socket lives only where nobody else can put one: the runtime folder when it
    // is the user's own with mode 0700, else a folder of the cache made so, else nowhere.
    void theChannelLivesOnlyInAPrivateFolder()
    {
        TempDir dir;
        const auto savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto savedCache = qgetenv("XDG_CACHE_HOME");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        namespace fs = std::filesystem;
        const auto own = dir / "own";
        const auto shared = dir / "shared";
        const auto link = dir / "link";
        fs::create_directories(own);
        fs::create_directories(shared);
        fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
        // A folder anyone can write to is refused as the runtime folder, even with the sticky bit.
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
        // A link to a private folder is refused as well, and so is a missing folder.
        fs::create_directory_symlink(own, link);
        const auto cache = dir / "cache";
        // Where the socket goes when the runtime folder is refused.
        const auto fallback = QString::fromStdString((cache / "tallowin" / "run" / "tallowin.instance").string());
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.string()));

        const struct {
            fs::path runtime;
            QString expected;
        } cases[] = {
            {own, QString::fromStdString((own / "tallowin.instance").string())},
            {shared, fallback},
            {link, fallback},
            {dir / "missing", fallback},
        };
        for (const auto& c : cases) {
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(c.runtime.string()));
            QCOMPARE(defaultInstanceName(), c.expected);
        }
        // The fallback folder is created with no group or other permissions.
        QCOMPARE(QFileInfo(QString::fromStdString((cache / "tallowin" / "run").string())).permissions()
                     & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ExeGroup),
                 QFileDevice::Permissions {});

        // A fallback folder another user owns is not taken over: no channel at all.
        if (::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        // The folder is recreated so that it already exists, then handed to another owner before
        // the name is looked up.
        fs::remove_all(cache / "tallowin" / "run");
        fs::create_directories(cache / "tallowin" / "run");
        QCOMPARE(::chown((cache / "tallowin" / "run").c_str(), 65534, 65534), 0);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(shared.string()));
        // An empty name means no channel at all.
        QCOMPARE(defaultInstanceName(), QString {});
    }

    void leftoverSocketIsReplaced()
    {
        TempDir dir;
        const QString name = QString::fromStdString((dir / "channel").string());
        // A copy that was killed leaves its socket file behind.
        std::ofstream(dir / "channel") << "";
        InstanceServer second(name);
        QVERIFY(second.listen());
    }

    void secondStartSignalsAndUninstallEndsTheFirst()
    {
        TempDir dir;
        Program first(dir, {QStringLiteral("--no-auto-drives")});
        QVERIFY(first.process.waitForStarted());
        const QString socket = QString::fromStdString((dir / "tallowin.instance").string());
        // The first copy's socket lands in XDG_RUNTIME_DIR, the temp folder that
        // programEnvironment set to mode 0700.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kProcessWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(socket), kProcessWaitMs);

        QElapsedTimer timer;
        timer.start();
        Program second(dir, {QStringLiteral("--no-auto-drives")});
        // The second start finds the first copy, signals it and exits with code 0 instead of
        // staying open.
        QVERIFY(second.process.waitForFinished(kProcessWaitMs));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(timer.elapsed() >= kSignalGrace.count());  // it waited before ending
        QCOMPARE(first.process.state(), QProcess::Running);

        // The argument is trimmed and compared without regard to case, so it still asks the
        // running copy to quit, and that copy then ends normally with code 0.
        Program uninstall(dir, {QStringLiteral(" /uninstall ")});
        QVERIFY(uninstall.process.waitForFinished(kProcessWaitMs));
        QCOMPARE(uninstall.process.exitCode(), 0);
        QVERIFY(first.process.waitForFinished(kProcessWaitMs));
        QCOMPARE(first.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process.exitCode(), 0);
    }

    void uninstallWithoutARunningCopyOpensNothing()
    {
        TempDir dir;
        auto env = programEnvironment(dir);
        // No display at all: a window would make the program fail here.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALLOWIN_APP), {QStringLiteral("/UNINSTALL")});
        QVERIFY(process.waitForFinished(kProcessWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // No socket file exists, so the uninstall start never listened as a running copy.
        QVERIFY(!QFileInfo::exists(QString::fromStdString((dir / "tallowin.instance").string())));
    }
};

int runInstanceTests(int argc, char** argv)
{
    InstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "instance_test.moc"
