// The file list's icons from a system icon source: its pixels become the icon, one question
// per extension whatever the letter case, and a source without a picture leaves the generic
// page. (The MIME database stands in on Linux; the Windows source has tests of its own.)
#include <QTest>

#include <string>
#include <vector>

#include "app/category_icons.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// An icon source that records every extension it is asked for, in order, and returns the same
// pixels each time. The log is held by reference, so the test can read it after the cache has
// taken ownership of the source.
class RecordingSource final : public FileIconSource {
public:
    RecordingSource(std::vector<std::string>& asked, IconPixels answer) : asked_(asked), answer_(std::move(answer)) {}
    IconPixels iconFor(std::string_view extension) override
    {
        asked_.emplace_back(extension);
        return answer_;
    }

private:
    std::vector<std::string>& asked_;
    IconPixels answer_;
};

// A 2 by 2 picture stored row by row: the first two values are the top row, the last two the
// bottom row.
const IconPixels kTwoByTwo {2, 2, {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF}};

}  // namespace

class FileIconTest : public QObject {
    Q_OBJECT
private slots:
    void pixelsBecomeTheIcon()
    {
        std::vector<std::string> asked;
        FileIconCache cache(std::make_unique<RecordingSource>(asked, kTwoByTwo));
        const QIcon icon = cache.iconFor(QStringLiteral("Holiday.JPG"));
        // The extension reaches the source in lower case, with its dot.
        QCOMPARE(asked, std::vector<std::string> {".jpg"});
        const QImage image = icon.pixmap(QSize(2, 2)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixel(0, 0), QRgb {0x80FF0000});
        QCOMPARE(image.pixel(1, 0), QRgb {0xFF00FF00});
        // For the fully transparent pixel only alpha is compared, since its colour channels need
        // not survive the pixmap round trip.
        QCOMPARE(qAlpha(image.pixel(0, 1)), 0);
        QCOMPARE(image.pixel(1, 1), QRgb {0xFF0000FF});
    }

    void eachExtensionIsAskedForOnce()
    {
        std::vector<std::string> asked;
        FileIconCache cache(std::make_unique<RecordingSource>(asked, kTwoByTwo));
        for (const char* name : {"a.JPG", "b.jpg", "c.txt", "README", "d.tar.GZ", "e", "f.Txt", "g.gz"})
            QVERIFY(!cache.iconFor(QString::fromLatin1(name)).isNull());
        // Eight names give four questions. Case is folded, so "a.JPG" and "b.jpg" share ".jpg",
        // and "c.txt" and "f.Txt" share ".txt". "README" and "e" both ask with "" once. Only the
        // last extension of "d.tar.GZ" counts, so "g.gz" is already known.
        QCOMPARE(asked, (std::vector<std::string> {".jpg", ".txt", "", ".gz"}));
    }

    void aPictureThatIsNotOneGivesTheGenericPage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("values");
        QTest::newRow("nothing") << 0 << 0 << 0;
        // The number of values must equal width times height, so 3 or 5 values for a 2 by 2
        // picture are refused; zero and negative sizes are refused too.
        QTest::newRow("too few values") << 2 << 2 << 3;
        QTest::newRow("too many values") << 2 << 2 << 5;
        QTest::newRow("no width") << 0 << 4 << 0;
        QTest::newRow("negative height") << 2 << -2 << 4;
    }
    void aPictureThatIsNotOneGivesTheGenericPage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, values);
        const IconPixels broken {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(values), 0xFF000000)};
        QVERIFY(imageFromPixels(broken).isNull());
        std::vector<std::string> asked;
        FileIconCache cache(std::make_unique<RecordingSource>(asked, broken));
        const QIcon icon = cache.iconFor(QStringLiteral("x.bin"));
        // Even then the cache answers with a usable icon, the generic page.
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(QSize(16, 16)).isNull());
    }
};

int runFileIconTests(int argc, char** argv)
{
    FileIconTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "file_icons_test.moc"
