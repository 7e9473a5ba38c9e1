/*
 * Draws the fixed pictures of the window and the dialogs onto QImages: frames, top-button glyphs,
 * two-state button faces and panel icons. The public rectangle helpers take exclusive right and
 * bottom edges and turn them into QRect's inclusive corners. The glyphs share a caption-blue
 * square with a white border. Button faces share one inset-rectangle painter, fed by a palette
 * table of normal and hover colours. Every function paints into an image the caller sized, except
 * filledImage and panelIcon, which create theirs.
 */
#include "app/painting.h"

#include <QPainter>
#include <QPainterPath>

namespace tallowin::app {
namespace {

struct PaletteColors {
    QColor normal;
    QColor hover;
};

// Maps each palette to its normal and hover colours; the grey pair after the switch only answers a
// value outside the enum.
PaletteColors paletteColors(ButtonPalette palette)
{
    switch (palette) {
    case ButtonPalette::Grey: return {QColor(0x8B, 0x8B, 0x8B), QColor(0xA8, 0xA8, 0xA8)};
    case ButtonPalette::Blue: return {QColor(0x4E, 0x7C, 0xCA), QColor(0x1F, 0x48, 0x7C)};
    case ButtonPalette::Green: return {QColor(0x48, 0xB7, 0x32), QColor(0x40, 0xA9, 0x40)};
    }
    return {Qt::gray, Qt::lightGray};
}

// A white 1-pixel line from (x1, y1) to (x2, y2), both ends included.
void whiteLine(QPainter& p, int x1, int y1, int x2, int y2, int width = 1)
{
    // SquareCap extends each end by half the pen width, so a 1-pixel line covers both of its end
    // pixels.
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
}

// A button face: the colour, with a white 1-pixel rectangle inset by one pixel.
void paintButtonFace(QImage& image, const QColor& color)
{
    image.fill(color);
    QPainter p(&image);
    // Right and bottom sit one pixel in from the last column and row: on a 100 x 30 face the
    // rectangle runs from (1,1) to (98,28), leaving a one-pixel colour edge outside it.
    const int right = image.width() - 2;
    const int bottom = image.height() - 2;
    whiteLine(p, 1, 1, right, 1);
    whiteLine(p, right, 1, right, bottom);
    whiteLine(p, right, bottom, 1, bottom);
    whiteLine(p, 1, bottom, 1, 1);
}

void glyphSquare(QImage& image)
{
    // The border is drawn at fixed coordinates 1 to 13, which fits the 15 x 15 glyph images, such
    // as the preview's close glyph.
    image.fill(colors::Caption);
    QPainter p(&image);
    whiteLine(p, 1, 1, 13, 1);
    whiteLine(p, 13, 1, 13, 13);
    whiteLine(p, 13, 13, 1, 13);
    whiteLine(p, 1, 13, 1, 1);
}

}  // namespace

QImage filledImage(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void fillRect(QImage& image, int left, int top, int right, int bottom, const QColor& color)
{
    QPainter p(&image);
    // A QRect built from two corners is inclusive, so subtracting one keeps right and bottom
    // exclusive: (0,0,10,5) fills columns 0-9 and rows 0-4.
    p.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), color);
}

void outlineRect(QImage& image, int left, int top, int right, int bottom, const QColor& color)
{
    QPainter p(&image);
    p.setPen(QPen(color, 1));
    // A 1-pixel QPainter outline of a QRect covers one extra column and row; shrinking by one
    // keeps the outline within columns left to right-1.
    p.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).adjusted(0, 0, -1, -1));
}

void DrawDialogFrame(QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    image.fill(colors::OutlineGrey);
    // The grey is left only as the outermost 1-pixel border; the caption blue then shows as a
    // 36-pixel band on top and 10-pixel edges around the white client area.
    fillRect(image, 1, 1, w - 1, h - 1, colors::Caption);
    fillRect(image, 10, 36, w - 10, h - 10, Qt::white);
}

void DrawCloseGlyph(QImage& image)
{
    glyphSquare(image);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Antialiasing and a 2-pixel pen smooth the two diagonals of the cross, from (3,3) to (11,11)
    // and from (3,11) to (11,3).
    whiteLine(p, 3, 3, 11, 11, 2);
    whiteLine(p, 3, 11, 11, 3, 2);
}

void DrawMinimizeGlyph(QImage& image)
{
    glyphSquare(image);
    QPainter p(&image);
    p.fillRect(QRect(4, 9, 7, 2), Qt::white);
}

void DrawHelpGlyph(QImage& image)
{
    glyphSquare(image);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(uiFont(11, true));
    p.drawText(QRect(2, 2, 11, 11), Qt::AlignCenter, QStringLiteral("?"));
}

void PaintButtonImages(QImage& imageA, QImage& imageB, ButtonPalette palette)
{
    const auto colorsOf = paletteColors(palette);
    paintButtonFace(imageA, colorsOf.normal);
    paintButtonFace(imageB, colorsOf.hover);
}

void PaintDisabledButtonImage(QImage& image) { paintButtonFace(image, colors::DisabledButton); }

QImage panelIcon(PanelIcon icon, QSize size)
{
    // Premultiplied ARGB filled with transparency, so only the drawn shapes show over the panel
    // behind.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(image.rect()).adjusted(2, 2, -2, -2);
    const QColor blue = colors::Caption;
    switch (icon) {
    case PanelIcon::QuickScan:
    case PanelIcon::AdvancedScan: {
        // A drive with a magnifier over it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xB0, 0xB8, 0xC4));
        p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.4), 3, 3);
        p.setBrush(colors::ProgressGreen);
        p.drawEllipse(QRectF(r.right() - 8, r.top() + r.height() * 0.62, 4, 4));
        // The two scan icons differ only in the magnifier's pen colour.
        p.setPen(QPen(icon == PanelIcon::QuickScan ? blue : colors::TabBlue, 3));
        p.setBrush(Qt::white);
        const QRectF lens(r.left() + 2, r.top(), r.width() * 0.5, r.width() * 0.5);
        p.drawEllipse(lens);
        p.drawLine(lens.center() + QPointF(lens.width() * 0.35, lens.height() * 0.35),
                   lens.center() + QPointF(lens.width() * 0.75, lens.height() * 0.75));
        break;
    }
    case PanelIcon::About:
    case PanelIcon::Support: {
        p.setPen(Qt::NoPen);
        p.setBrush(icon == PanelIcon::About ? blue : colors::TabBlue);
        const qreal d = std::min(r.width(), r.height());
        const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(uiFont(static_cast<int>(d * 0.7), true));
        p.drawText(circle, Qt::AlignCenter, icon == PanelIcon::About ? QStringLiteral("i") : QStringLiteral("?"));
        break;
    }
    case PanelIcon::Results: {
        p.setPen(QPen(blue, 2));
        p.setBrush(Qt::white);
        p.drawRect(r.adjusted(4, 0, -4, 0));
        for (int line = 1; line <= 4; ++line) {
            // On a 37-pixel icon, r is 33 high, so the four rules fall 6, 12, 18 and 24 pixels
            // below its top.
            const qreal y = r.top() + line * r.height() / 5.5;
            p.drawLine(QPointF(r.left() + 9, y), QPointF(r.right() - 9, y));
        }
        break;
    }
    case PanelIcon::Product: {
        // The product mark: a page rising out of a drive.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xB0, 0xB8, 0xC4));
        p.drawRoundedRect(QRectF(r.left(), r.bottom() - r.height() * 0.3, r.width(), r.height() * 0.3), 3, 3);
        p.setBrush(Qt::white);
        p.setPen(QPen(blue, 2));
        p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.62));
        p.setPen(QPen(colors::ProgressGreen, 3));
        const QPointF c(r.center().x(), r.top() + r.height() * 0.32);
        p.drawLine(c + QPointF(0, 8), c + QPointF(0, -6));
        p.drawLine(c + QPointF(0, -6), c + QPointF(-5, -1));
        p.drawLine(c + QPointF(0, -6), c + QPointF(5, -1));
        break;
    }
    case PanelIcon::Folder: {
        p.setPen(QPen(QColor(0xC8, 0x96, 0x1E), 1));
        p.setBrush(QColor(0xF2, 0xC2, 0x4B));
        QPainterPath path;
        path.moveTo(r.left(), r.top() + 4);
        path.lineTo(r.left() + r.width() * 0.4, r.top() + 4);
        path.lineTo(r.left() + r.width() * 0.5, r.top() + 9);
        path.lineTo(r.right(), r.top() + 9);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    }
    return image;
}

}  // namespace tallowin::app
