// Whole disks in the window: a disk image mapped to a letter (an MBR made by sfdisk, with FAT16,
// NTFS in a logical partition and FAT32) gives each partition holding FAT or NTFS as a drive of
// its own, named after its disk and number; one of them is scanned and recovered byte for byte
// through its window while the disk keeps its hash; a disk with nothing readable is named with
// the command line's words.
#include <QComboBox>
#include <QTest>

#include <algorithm>

#include "app/advanced_scan_panel.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app_test_support.h"
#include "engine/volume/sha256.h"
#include "results/preview_data.h"
#include "integration/disk_image.h"
#include "settings/registry_helpers.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

using disktest::Fs;
using disktest::PartitionPlan;

QStringList boxEntries(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

}  // namespace

class DiskDrivesTest : public QObject {
    Q_OBJECT
private slots:
    void partitionsOfAMappedDiskAreDrivesOfTheirOwn()
    {
        if (!disktest::haveDiskTools())
            QSKIP("needs root, sfdisk, mkfs.fat, mtools, mkntfs and ntfs-3g");
        TempDir dir;
        std::vector<PartitionPlan> plans {{1, 2048, 32768, Fs::Fat16, {}},
                                          {5, 36864, 24576, Fs::Ntfs, {}},
                                          {6, 63488, 71680, Fs::Fat32, {}}};
        const auto disk = dir / "disk.img";
        QVERIFY(disktest::makeDisk(disk, 139264,
                                   "label: dos\nstart=2048, size=32768, type=6\nstart=34816, size=100352, type=5\n"
                                   "start=36864, size=24576, type=7\nstart=63488, size=71680, type=c\n",
                                   plans, 53));
        std::vector<PartitionPlan> none;
        const auto empty = dir / "empty.img";
        QVERIFY(disktest::makeDisk(empty, 40960, "label: dos\nstart=2048, size=30000, type=83\n", none, 0));
        const auto hash = tallowin::test::sha256File(disk);

        const auto saveDir = dir / "saved";
        {
            platform::Registry registry(dir / "user.reg");
            RegWriteString(registry, RegRoot::CurrentUser, SettingsKey, "SaveDir", saveDir.string());
            RegWriteBool(registry, RegRoot::CurrentUser, SettingsKey, "InstallStat", true);
        }
        auto options = isolatedOptions(dir, {resourcesDir()});
        // The disk's first readable partition takes the letter named, the others the free ones
        // after every named letter; a partition named on its own keeps its letter.
        options.driveMappings = {"E:=" + disk.string(), "H:=" + empty.string(), "I:=" + disk.string() + "#9",
                                 "J:=" + disk.string() + "#6"};
        MainWindow window(std::move(options));
        window.panel4->openUrl = [](const QUrl&) {};
        DialogAnswerer answerer;
        window.show();
        QTRY_COMPARE(answerer.textsOf(QStringLiteral("Form3a")).size(), 1);
        const auto message = answerer.textsOf(QStringLiteral("Form3a")).front().split(QLatin1Char('\n'));
        const QString dash = QStringLiteral(" \u2013 ");
        QVERIFY2(message.size() == 3, qPrintable(message.join(QLatin1Char('|'))));
        QCOMPARE(message, (QStringList {QStringLiteral("These drives were not added:"),
                                        QStringLiteral("H: empty.img") + dash
                                            + QStringLiteral("the disk's partitions hold no FAT or NTFS file system"),
                                        QStringLiteral("I: disk.img#9") + dash
                                            + QStringLiteral("the disk has no partition of that number holding FAT or NTFS")}));

        auto* box = window.panel1->driveBox;
        QVERIFY2(box->count() == 3, qPrintable(boxEntries(*box).join(QLatin1Char('|'))));
        QCOMPARE(boxEntries(*box), (QStringList {QStringLiteral("E: (FAT16) disk.img #1"), QStringLiteral("F: (NTFS) disk.img #5"),
                                                 QStringLiteral("J: (FAT32) disk.img #6")}));
        QCOMPARE(boxEntries(*window.panel2->driveBox), boxEntries(*box));

        // The NTFS partition, scanned and recovered through its window alone.
        box->setCurrentIndex(1);
        click(window.panel1->startButton);
        QVERIFY(window.resultsShown());
        QVERIFY(window.app().session->window());
        QCOMPARE(window.app().session->window()->partition, 5);
        auto& results = *window.panel4;
        // "*" lists the six types' finds; the other files (Tiny 5.bin, held in its MFT record) are
        // found by their text.
        std::size_t recovered = 0;
        std::size_t previewed = 0;
        for (const auto* search : {"*", "Tiny 5"}) {
            results.findEdit->setText(QString::fromLatin1(search));
            results.Panel4FindButtonClick();
            const auto rows = results.model().rowCount();
            QVERIFY2(rows > 0, search);
            // The preview reads the same bytes through the partition's window.
            for (const auto& row : results.model().rows()) {
                const auto wanted = std::find_if(plans[1].deleted.begin(), plans[1].deleted.end(),
                                                 [&](const auto& f) { return f.name == row.row.name; });
                if (wanted == plans[1].deleted.end())
                    continue;
                const auto preview = ReadPreviewBytes(*window.app().session, row.row);
                QCOMPARE(preview.bytes.size(), wanted->size);
                Sha256 digest;
                digest.update(preview.bytes);
                QCOMPARE(digest.hexDigest(), wanted->sha256);
                ++previewed;
            }
            click(results.selectLabel);
            click(results.recoverButton);
            QCOMPARE(answerer.seen.back().name, QStringLiteral("Form3a"));
            QVERIFY2(answerer.seen.back().text.startsWith(QStringLiteral("%1 file(s) restored!").arg(rows)),
                     qPrintable(answerer.seen.back().text));
            recovered += static_cast<std::size_t>(rows);
        }
        QCOMPARE(previewed, plans[1].deleted.size());
        const auto saved = disktest::savedFiles(saveDir);
        for (const auto& f : plans[1].deleted) {
            QVERIFY2(saved.contains(f.name), f.name.c_str());
            QCOMPARE(saved.at(f.name), f.sha256);
        }
        // Nothing of another partition: each one's names carry its number.
        for (const auto& [name, sha] : saved)
            QVERIFY2(name.find('5') != std::string::npos, name.c_str());
        QCOMPARE(saved.size(), recovered);
        QCOMPARE(tallowin::test::sha256File(disk), hash);

        // A refill keeps the same drives and the pick.
        window.DeviceChange();
        QCOMPARE(boxEntries(*box).size(), 3);
        QCOMPARE(box->currentText(), QStringLiteral("F: (NTFS) disk.img #5"));
    }
};

int runDiskDriveTests(int argc, char** argv)
{
    DiskDrivesTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "disk_drives_test.moc"
