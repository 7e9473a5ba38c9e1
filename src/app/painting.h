#pragma once
// The drawings the window, the dialogs and the preview share. Each draws on an image of the
// size the control has; rectangles are (left, top, right, bottom) with right and bottom
// exclusive.
#include <QImage>

#include "app/look.h"

namespace tallowin::app {

// An image of `size`, filled with `color`.
[[nodiscard]] QImage filledImage(QSize size, const QColor& color);
// Fills the rectangle (left, top, right, bottom), right and bottom exclusive.
void fillRect(QImage& image, int left, int top, int right, int bottom, const QColor& color);
// A 1-pixel outline of the rectangle (left, top, right, bottom), right and bottom exclusive.
void outlineRect(QImage& image, int left, int top, int right, int bottom, const QColor& color);

// Outline grey around the whole image, caption blue inside, and the white client area below
// a 36-pixel band and within 10-pixel edges.
void DrawDialogFrame(QImage& image);
// The close cross in a white square on caption blue.
void DrawCloseGlyph(QImage& image);
// The help and minimize buttons in the same style.
void DrawHelpGlyph(QImage& image);
void DrawMinimizeGlyph(QImage& image);
// Image A in the palette's normal colour, image B in its hover colour, each with a white
// 1-pixel rectangle inset by one pixel.
void PaintButtonImages(QImage& imageA, QImage& imageB, ButtonPalette palette);
// The face of a button that does nothing in the present state, the same for every palette.
void PaintDisabledButtonImage(QImage& image);

// The panel icons, drawn at the size of the place they take.
enum class PanelIcon { QuickScan, AdvancedScan, About, Results, Product, Support, Folder };
[[nodiscard]] QImage panelIcon(PanelIcon icon, QSize size);

}  // namespace tallowin::app
