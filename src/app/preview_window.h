#pragma once
// The preview window (Form1b): the find's name, folder, date and size over its picture, the
// beginning of its text, or a fixed picture of its kind. Everything is read into memory only.
#include <QLabel>
#include <QPlainTextEdit>

#include "app/dialogs.h"
#include "results/preview_data.h"

namespace tallowin::app {

// The text a preview shows for raw bytes: UTF-8 or UTF-16 when a byte-order mark says so,
// UTF-8 when the bytes are valid UTF-8, otherwise one character per byte (Latin-1).
[[nodiscard]] QString previewText(const QByteArray& bytes);

class PreviewWindow final : public FramedDialog {
    Q_OBJECT
public:
    // `bytes`: what ReadPreviewBytes read for the row (nothing for a fixed picture).
    PreviewWindow(QWidget* owner, const Catalog& catalog, const ResultRow& row, const std::vector<std::byte>& bytes);

    [[nodiscard]] QLabel* pictureView() const { return previewImage_; }
    [[nodiscard]] QPlainTextEdit* textView() const { return previewList_; }
    [[nodiscard]] TextLabel* failureLabel() const { return label5_; }

private:
    void load(const ResultRow& row, const std::vector<std::byte>& bytes);
    void showPicture(const QImage& image);

    std::array<TextLabel*, 4> captions_ {};
    std::array<TextLabel*, 4> values_ {};
    QLabel* previewImage_;
    QPlainTextEdit* previewList_;
    TextLabel* label5_;
    ImageButton* ok_;
    ImageView* closeGlyph_;
};

}  // namespace tallowin::app
