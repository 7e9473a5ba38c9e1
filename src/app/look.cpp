#include "app/look.h"

#include <QFontDatabase>

namespace tallowin::app {

QFont uiFont(int pixelSize, bool bold)
{
    static const QString kPreferred = QStringLiteral("Segoe UI");
    QFont font;
    if (QFontDatabase::families().contains(kPreferred)) {
        font.setFamily(kPreferred);
    } else {
        // Segoe UI is narrower than most sans-serif faces; a semi-condensed face keeps the
        // texts within the places drawn for them.
        font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                          QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
        font.setStretch(QFont::SemiCondensed);
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace tallowin::app
