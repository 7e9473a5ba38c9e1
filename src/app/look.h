#pragma once
// The window's fixed look: colours, sizes and fonts. The window is drawn at these pixel sizes
// and is not scaled with the screen.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

namespace tallowin::app {

namespace colors {
inline const QColor OutlineGrey {0x66, 0x66, 0x66};
inline const QColor Caption {0x4E, 0x7C, 0xCA};     // CaptionColor: band, border, unselected tabs
inline const QColor TabBlue {0x11, 0x88, 0xCC};     // selected tab text, headings and hints
inline const QColor TextGrey {0x46, 0x46, 0x46};    // body labels
inline const QColor StatisticsBlue {0x00, 0x66, 0x99};
inline const QColor ProgressGreen {0x48, 0xB7, 0x32};
inline const QColor LinkBlue {0x00, 0x00, 0xFF};
// What does nothing in the present state: buttons, their captions, tabs and the glyphs.
inline const QColor DisabledButton {0xC6, 0xC6, 0xC6};
inline const QColor DisabledCaption {0xF4, 0xF4, 0xF4};
inline const QColor DisabledTab {0xA4, 0xBC, 0xE4};          // on the caption blue
inline const QColor DisabledSelectedTab {0x9C, 0xC8, 0xE4};  // on the white of the page
inline const QColor DisabledText {0x9A, 0x9A, 0x9A};
}  // namespace colors

// The image-button palettes: normal colour A, hover colour B.
enum class ButtonPalette { Grey = 0, Blue = 1, Green = 2 };

namespace geometry {
inline constexpr QSize Window {860, 632};
inline constexpr QRect WindowBand {1, 1, 858, 630};        // filled with the caption colour
inline constexpr QRect WorkArea {10, 92, 840, 494};        // white
inline constexpr QRect PanelArea {30, 110, 800, 470};
inline constexpr int DragBandHeight = 50;
inline constexpr int TopButtonsLeft = 785;
inline constexpr QSize TopButton {20, 20};
inline constexpr int ProgressBarWidth = 500;
inline constexpr int PixelsPerPercent = 5;
}  // namespace geometry

namespace fonts {
inline constexpr int BodyPx = 13;
inline constexpr int HeadingPx = 16;
inline constexpr int HintPx = 15;
inline constexpr int LogoPx = 27;
inline constexpr int BigButtonPx = 21;
}  // namespace fonts

// "Segoe UI" where the system has it, else the nearest sans-serif, at `pixelSize` pixels.
[[nodiscard]] QFont uiFont(int pixelSize, bool bold = false);

}  // namespace tallowin::app
