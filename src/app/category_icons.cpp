/*
 * Draws file-category icons and three larger pictures with QPainter, and finds an icon for each
 * file extension. categoryIcon indexes a fixed table of a color and a glyph, drawn on a
 * transparent 16-pixel square. builtinPicture picks a picture by a name compared without case.
 * imageFromPixels turns a block of ARGB pixel rows into a QImage. FileIconCache asks its source
 * for an extension's icon when it has one, otherwise the MIME database and the icon theme. It
 * keeps the first answer for each lowercase extension, with a drawn blank page as the fallback.
 */
#include "app/category_icons.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstring>

#include "app/look.h"

namespace tallowin::app {
namespace {

constexpr int kIconSize = 16;

// Each glyph is drawn by one case of drawGlyph.
enum class Glyph { Letters, Lines, Picture, Note, Film, Window, Gear, Globe, Blank };

// `letters` is drawn only for the Letters glyph; the other entries leave it empty.
struct IconLook {
    QColor color;
    Glyph glyph;
    const char* letters;
};

// One look per tree icon: documents as pages with their program's letter, pictures as a
// small landscape, sound as a note, video as a film strip, programs as a window or a gear.
const std::array<IconLook, 17> kLooks {{
    {QColor(0x2B, 0x57, 0x9A), Glyph::Letters, "W"},
    {QColor(0x21, 0x73, 0x46), Glyph::Letters, "X"},
    {QColor(0xD2, 0x47, 0x26), Glyph::Letters, "P"},
    {QColor(0x70, 0x70, 0x70), Glyph::Lines, ""},
    {QColor(0xC8, 0x1E, 0x1E), Glyph::Letters, "A"},
    {QColor(0x3C, 0x8D, 0xBC), Glyph::Picture, ""},
    {QColor(0x8E, 0x44, 0xAD), Glyph::Picture, ""},
    {QColor(0x16, 0xA0, 0x85), Glyph::Picture, ""},
    {QColor(0xD3, 0x8B, 0x16), Glyph::Picture, ""},
    {QColor(0xE6, 0x7E, 0x22), Glyph::Letters, "i"},
    {QColor(0x9B, 0x30, 0x9B), Glyph::Note, ""},
    {QColor(0x34, 0x49, 0x5E), Glyph::Film, ""},
    {QColor(0x1F, 0x5F, 0xA8), Glyph::Window, ""},
    {QColor(0x55, 0x55, 0x55), Glyph::Window, ""},
    {QColor(0x6D, 0x4C, 0x41), Glyph::Gear, ""},
    {QColor(0x1E, 0x88, 0xE5), Glyph::Globe, ""},
    {QColor(0x90, 0x90, 0x90), Glyph::Blank, ""},
}};

// A page with a folded top-right corner. The .5 coordinates put the 1-pixel lines on pixel
// centres, so antialiasing keeps them sharp.
void drawPage(QPainter& p, const QColor& edge)
{
    QPainterPath page;
    page.moveTo(2.5, 0.5);
    page.lineTo(10.5, 0.5);
    page.lineTo(13.5, 3.5);
    page.lineTo(13.5, 15.5);
    page.lineTo(2.5, 15.5);
    page.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(10.5, 0.5), QPointF(10.5, 3.5));
    p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
}

void drawGlyph(QPainter& p, const IconLook& look)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (look.glyph) {
    case Glyph::Letters: {
        drawPage(p, look.color);
        // A colored band across the page's left part holds the letters, which are drawn white and
        // centred on it.
        p.fillRect(QRectF(1, 6, 10, 8), look.color);
        QFont font = uiFont(9, true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 5, 10, 9), Qt::AlignCenter, QString::fromLatin1(look.letters));
        break;
    }
    case Glyph::Lines:
        drawPage(p, look.color);
        p.setPen(QPen(look.color, 1));
        // Five text lines, at y 5, 7, 9, 11 and 13.
        for (int y = 5; y <= 13; y += 2)
            p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
        break;
    case Glyph::Picture:
        p.setPen(QPen(look.color.darker(130), 1));
        p.setBrush(QColor(0xE8, 0xF4, 0xFC));
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(look.color);
        // A hill outline over the lower part of the frame, with a yellow sun drawn next.
        p.drawPolygon(QPolygonF({QPointF(1, 13), QPointF(6, 7), QPointF(9, 10), QPointF(11, 8), QPointF(15, 13)}));
        p.setBrush(QColor(0xF1, 0xC4, 0x0F));
        p.drawEllipse(QRectF(10, 4, 3, 3));
        break;
    case Glyph::Note:
        p.setPen(QPen(look.color, 1.6));
        p.drawLine(QPointF(6.5, 12), QPointF(6.5, 2.5));
        p.drawLine(QPointF(6.5, 2.5), QPointF(13, 1.5));
        p.drawLine(QPointF(13, 1.5), QPointF(13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(look.color);
        p.drawEllipse(QRectF(2, 10, 5, 4));
        p.drawEllipse(QRectF(8.5, 9, 5, 4));
        break;
    case Glyph::Film:
        p.fillRect(QRectF(1, 2, 14, 12), look.color);
        // Sprocket holes at x 2, 5, 8 and 11, along both the top and the bottom edge.
        for (int x = 2; x <= 12; x += 3) {
            p.fillRect(QRectF(x, 3, 2, 1.5), Qt::white);
            p.fillRect(QRectF(x, 11.5, 2, 1.5), Qt::white);
        }
        p.fillRect(QRectF(3, 5.5, 10, 5), QColor(0x85, 0xC1, 0xE9));
        break;
    case Glyph::Window:
        p.setPen(QPen(look.color, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 1.5, 15, 13));
        p.fillRect(QRectF(1, 2, 14, 3), look.color);
        p.fillRect(QRectF(3, 7, 4, 5), look.color.lighter(150));
        break;
    case Glyph::Gear: {
        p.setPen(Qt::NoPen);
        p.setBrush(look.color);
        const QPointF c(8, 8);
        // Eight teeth at 45-degree steps, each reaching from 7.5 to 3.5 px above the centre before
        // rotation. The body circle of radius 5 covers their inner ends, and a white hole of
        // radius 2 is drawn last.
        for (int k = 0; k < 8; ++k) {
            p.save();
            p.translate(c);
            p.rotate(45.0 * k);
            p.drawRect(QRectF(-1.5, -7.5, 3, 4));
            p.restore();
        }
        p.drawEllipse(c, 5, 5);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 2, 2);
        break;
    }
    case Glyph::Globe:
        p.setPen(QPen(look.color, 1.2));
        p.setBrush(QColor(0xE3, 0xF2, 0xFD));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawEllipse(QRectF(5, 1, 6, 14));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        p.drawLine(QPointF(2.5, 4.5), QPointF(13.5, 4.5));
        p.drawLine(QPointF(2.5, 11.5), QPointF(13.5, 11.5));
        break;
    case Glyph::Blank: drawPage(p, look.color); break;
    }
}

QImage iconImage(const IconLook& look)
{
    // Premultiplied ARGB filled transparent, so any pixel no glyph paints stays see-through in the
    // tree.
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawGlyph(p, look);
    return image;
}

QImage speakerPicture()
{
    // Unlike the icons, the pictures are opaque RGB on white.
    QImage image(150, 139, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(0x34, 0x49, 0x5E);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRect(QRectF(22, 50, 26, 40));
    p.drawPolygon(QPolygonF({QPointF(48, 50), QPointF(80, 22), QPointF(80, 118), QPointF(48, 90)}));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1E, 0x88, 0xE5), 7, Qt::SolidLine, Qt::RoundCap));
    for (int k = 0; k < 3; ++k) {
        const double r = 18 + k * 16;
        // Qt angles are in sixteenths of a degree: each arc starts at -45° and sweeps 90°, around
        // (78, 70) with radii 18, 34 and 50.
        p.drawArc(QRectF(78 - r, 70 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return image;
}

QImage filmPicture()
{
    QImage image(243, 245, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(0x2C, 0x3E, 0x50);
    // A clapperboard: striped top bar over the board.
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    p.drawRoundedRect(QRectF(31, 92, 181, 122), 8, 8);
    p.save();
    p.translate(31, 86);
    // The striped bar is drawn in a frame raised 12 degrees at the board's top-left corner. The
    // stripes start at x 10, 46, 82, 118 and 154, giving five slanted white bands.
    p.rotate(-12);
    p.drawRect(QRectF(0, -30, 181, 30));
    p.setBrush(Qt::white);
    for (int x = 10; x < 175; x += 36)
        p.drawPolygon(QPolygonF({QPointF(x, -30), QPointF(x + 16, -30), QPointF(x + 4, 0), QPointF(x - 12, 0)}));
    p.restore();
    p.setBrush(QColor(0xE7, 0x4C, 0x3C));
    p.drawPolygon(QPolygonF({QPointF(104, 125), QPointF(104, 183), QPointF(150, 154)}));
    return image;
}

QImage programPicture()
{
    QImage image(240, 220, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1F, 0x5F, 0xA8);
    p.setPen(QPen(blue, 4));
    p.setBrush(QColor(0xF4, 0xF8, 0xFC));
    p.drawRoundedRect(QRectF(24, 30, 192, 160), 6, 6);
    p.fillRect(QRectF(26, 32, 188, 28), blue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int k = 0; k < 3; ++k)
        p.drawEllipse(QPointF(190 - k * 18, 46), 5, 5);
    // A gear in the window: a program or a library.
    const QPointF c(120, 125);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    for (int k = 0; k < 8; ++k) {
        p.save();
        p.translate(c);
        p.rotate(45.0 * k);
        p.drawRect(QRectF(-8, -48, 16, 18));
        p.restore();
    }
    p.drawEllipse(c, 34, 34);
    p.setBrush(QColor(0xF4, 0xF8, 0xFC));
    p.drawEllipse(c, 13, 13);
    return image;
}

QIcon genericFileIcon()
{
    // The fallback icon is the blank page drawn in the outline grey.
    const IconLook look {colors::OutlineGrey, Glyph::Blank, ""};
    return QIcon(QPixmap::fromImage(iconImage(look)));
}

}  // namespace

QIcon categoryIcon(int index)
{
    // An index outside the table gives a null icon.
    if (index < 0 || index >= static_cast<int>(kLooks.size()))
        return {};
    return QIcon(QPixmap::fromImage(iconImage(kLooks[static_cast<std::size_t>(index)])));
}

QImage builtinPicture(const QString& name)
{
    // Only WAV, AVI and EXEDLL, in any case, have a picture; any other name gives a null image.
    const QString upper = name.toUpper();
    if (upper == QLatin1String("WAV"))
        return speakerPicture();
    if (upper == QLatin1String("AVI"))
        return filmPicture();
    if (upper == QLatin1String("EXEDLL"))
        return programPicture();
    return {};
}

QImage imageFromPixels(const IconPixels& pixels)
{
    if (!pixels.valid())
        return {};
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    const auto width = static_cast<std::size_t>(pixels.width);
    // Each row is copied into its own scanLine, so the copy follows the image's row layout;
    // `valid()` is relied on to guarantee width × height values.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.argb.data() + static_cast<std::size_t>(y) * width,
                    width * sizeof(std::uint32_t));
    return image;
}

FileIconCache::FileIconCache(std::unique_ptr<FileIconSource> source) : source_(std::move(source)) {}

QIcon FileIconCache::iconFor(const QString& fileName)
{
    // The key is the lowercase suffix after the last dot, so "a.TXT" and "b.txt" share one entry,
    // and every name without an extension shares the empty key.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (const auto it = byExtension_.find(extension); it != byExtension_.end())
        return it->second;
    // The generic icon is made once, on the first miss: the theme's generic text icon if the theme
    // has it, else the drawn page.
    if (generic_.isNull())
        generic_ = QIcon::fromTheme(QStringLiteral("text-x-generic"), genericFileIcon());
    QIcon icon = lookUp(fileName, extension);
    // Fallback answers are cached too, so an unknown extension is looked up only once.
    byExtension_.emplace(extension, icon);
    return icon;
}

QIcon FileIconCache::lookUp(const QString& fileName, const QString& extension)
{
    // With a source, the MIME database is not consulted; the source gets ".ext", or an empty
    // string when there is no extension.
    if (source_) {
        const QString dotted = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
        const QImage image = imageFromPixels(source_->iconFor(dotted.toStdString()));
        return image.isNull() ? generic_ : QIcon(QPixmap::fromImage(image));
    }
    if (extension.isEmpty())
        return generic_;
    const QMimeType type = mimeDb_.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // The default type is what the database gives when no pattern matches the name, so it gets the
    // generic icon.
    if (!type.isValid() || type.isDefault())
        return generic_;
    // The theme's icon for the exact type comes first, then its generic family icon, then the
    // drawn fallback.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), generic_));
}

}  // namespace tallowin::app
