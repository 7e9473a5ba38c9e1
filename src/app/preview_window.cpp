/*
 * Shows one recovered file in a framed dialog: four caption rows for name, folder, date and size,
 * then a 600 x 300 area holding a picture, read-only text or a "preview is impossible" message.
 * The constructor builds every control and then calls load. Load fills the rows and picks the view
 * from the file's preview shape: a fixed built-in picture for some names, decoded text, or the
 * bytes loaded as an image. previewText chooses the encoding for the text view, and showPicture
 * scales oversized pictures down. OK and the close glyph both accept the dialog.
 */
#include "app/preview_window.h"

#include <QFontMetrics>
#include <QStringDecoder>

#include "app/category_icons.h"
#include "app/painting.h"
#include "app/texts.h"
#include "results/preview_data.h"
#include "results/results_view.h"

namespace tallowin::app {
namespace {

constexpr QSize kWindow {640, 520};
constexpr QRect kPreviewArea {20, 152, 600, 300};
constexpr int kCaptionX = 24;
constexpr int kFirstRowY = 52;
constexpr int kRowStep = 26;
constexpr int kValueGap = 16;
constexpr QPoint kOkPos {270, 462};
constexpr QPoint kCloseGlyphPos {612, 8};
constexpr QSize kCloseGlyph {15, 15};

// Gives a Qt image format only for the four three-letter extensions, compared case-insensitively;
// any other name gives null, which lets QImage guess the format from the data.
const char* pictureFormat(std::string_view name)
{
    const auto ext = extensionOf(name);
    if (ext.size() != 3)
        return nullptr;
    const QString upper = QString::fromLatin1(ext.data(), static_cast<qsizetype>(ext.size())).toUpper();
    if (upper == QLatin1String("JPG"))
        return "JPG";
    if (upper == QLatin1String("GIF"))
        return "GIF";
    if (upper == QLatin1String("PNG"))
        return "PNG";
    if (upper == QLatin1String("BMP"))
        return "BMP";
    return nullptr;
}

}  // namespace

QString previewText(const QByteArray& bytes)
{
    // A byte-order mark decides the encoding; the decoder may keep the mark as U+FEFF, which is
    // removed here.
    const auto bom = QStringConverter::encodingForData(bytes);
    if (bom) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(bytes);
        if (!text.isEmpty() && text.front() == QChar(0xFEFF))
            text.remove(0, 1);
        return text;
    }
    // Without a mark, the bytes are tried as UTF-8; any invalid sequence falls back to Latin-1,
    // which accepts every byte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The drag band is kFirstRowY - 4 = 48 pixels high, ending just above the first caption row.
PreviewWindow::PreviewWindow(QWidget* owner, const Catalog& catalog, const ResultRow& row,
                             const std::vector<std::byte>& bytes)
    : FramedDialog(owner, catalog, kWindow, kFirstRowY - 4, "Form1b"),
      previewImage_(new QLabel(this)),
      previewList_(new QPlainTextEdit(this)),
      label5_(new TextLabel(this, "Label5", kPreviewArea, uiFont(fonts::HintPx, true), colors::OutlineGrey,
                            Qt::AlignCenter)),
      ok_(addButton("Button1", kOkPos, ButtonPalette::Grey, catalogText(catalog, "Buttons", "OK", "OK"))),
      closeGlyph_(new ImageView(this, QRect(kCloseGlyphPos, kCloseGlyph)))
{
    title_->setCaption(catalogText(catalog, "Buttons", "Preview", "Preview"));
    closeGlyph_->setObjectName(QStringLiteral("TopButton"));
    DrawCloseGlyph(closeGlyph_->image);
    closeGlyph_->setCursor(Qt::PointingHandCursor);
    connect(closeGlyph_, &ImageView::clicked, this, &QDialog::accept);
    connect(ok_, &ImageButton::clicked, this, &QDialog::accept);
    setDefaultButton(ok_);

    static constexpr std::array<std::array<const char*, 4>, 4> kRows {{
        {"Label1a", "Label1b", "FileName", "File name"},
        {"Label2a", "Label2b", "FilePath", "File path"},
        {"Label3a", "Label3b", "FileDate", "File date"},
        {"Label4a", "Label4b", "FileSize", "File size"},
    }};
    const QFont body = uiFont(fonts::BodyPx + 1);
    const QFont bold = uiFont(fonts::BodyPx + 1, true);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        // Rows sit 26 pixels apart from y 52: at 52, 78, 104 and 130. Each value starts 16 pixels
        // past the right edge of its own caption, so a long caption in another language moves only
        // its own value.
        const int y = kFirstRowY + static_cast<int>(i) * kRowStep;
        captions_[i] = new TextLabel(this, kRows[i][0], QPoint(kCaptionX, y), body, colors::TextGrey);
        captions_[i]->setCaption(withColon(catalog, catalogText(catalog, "File", kRows[i][2], kRows[i][3])));
        values_[i] = new TextLabel(this, kRows[i][1], QPoint(captions_[i]->geometry().right() + 1 + kValueGap, y),
                                   bold, colors::TabBlue);
    }

    previewImage_->setObjectName(QStringLiteral("PreviewImage"));
    previewImage_->setGeometry(kPreviewArea);
    previewImage_->setAlignment(Qt::AlignCenter);
    previewList_->setObjectName(QStringLiteral("PreviewList"));
    previewList_->setGeometry(kPreviewArea);
    previewList_->setReadOnly(true);
    previewList_->setLineWrapMode(QPlainTextEdit::NoWrap);
    label5_->setText(catalogText(catalog, "File", "Message4", "Preview is impossible!"));
    // The message stays hidden until an image fails to load.
    label5_->hide();

    load(row, bytes);
}

void PreviewWindow::load(const ResultRow& row, const std::vector<std::byte>& bytes)
{
    const auto& find = row.find;
    const QString name = QString::fromStdString(row.name);
    const QString path = QString::fromStdString(find.folder);
    // Long names and folders are shortened for the eye only; the tooltips keep them whole.
    for (std::size_t i = 0; i < 2; ++i) {
        const QString& whole = i == 0 ? name : path;
        const int room = kWindow.width() - values_[i]->x() - kCaptionX;
        values_[i]->setCaption(QFontMetrics(values_[i]->font()).elidedText(whole, Qt::ElideMiddle, room));
        values_[i]->setToolTip(whole);
    }
    values_[2]->setCaption(QString::fromStdString(find.date));
    values_[3]->setCaption(QString::fromStdString(sizeColumnText(find.size)));

    const auto shape = previewShapeOf(row.name);
    // Fixed pictures ignore the bytes; the picture comes from the built-in set, under the name
    // fixedPictureOf gives.
    if (shape == PreviewShape::FixedPicture) {
        previewList_->hide();
        showPicture(builtinPicture(QString::fromLatin1(fixedPictureOf(row.name).data(),
                                                       static_cast<qsizetype>(fixedPictureOf(row.name).size()))));
        return;
    }
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (shape == PreviewShape::Text) {
        previewImage_->hide();
        previewList_->setPlainText(previewText(data));
        return;
    }
    // Any other shape is treated as an image; a failed or null load shows the message over the
    // empty area.
    previewList_->hide();
    QImage image;
    if (!image.loadFromData(data, pictureFormat(row.name)) || image.isNull()) {
        label5_->show();
        label5_->raise();
        return;
    }
    showPicture(image);
}

void PreviewWindow::showPicture(const QImage& image)
{
    // A picture larger than the area is shown whole, scaled down; smaller ones keep their size.
    QImage shown = image;
    // Scaling keeps the aspect ratio: a 1200 x 300 picture becomes 600 x 150.
    if (image.width() > kPreviewArea.width() || image.height() > kPreviewArea.height())
        shown = image.scaled(kPreviewArea.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    previewImage_->setPixmap(QPixmap::fromImage(shown));
}

}  // namespace tallowin::app
