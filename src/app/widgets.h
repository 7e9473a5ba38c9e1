#pragma once
// The small controls the window is built from: an image that can be drawn on, a label that
// answers clicks, and the image button (a normal and a hover image under a white label).
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/look.h"

namespace tallowin::app {

// A control showing an image of its own size; the window paints frames and tabs on it.
class ImageView : public QWidget {
    Q_OBJECT
public:
    ImageView(QWidget* parent, const QRect& geometry, const QColor& fill = Qt::white);

    QImage image;
    // Shows only the left `width` pixels of the image (the progress bars).
    void setShownWidth(int width);
    [[nodiscard]] int shownWidth() const { return width(); }
    // A control drawn as an image (a glyph, an icon) fades while it is disabled.
    void setFadedWhenDisabled(bool faded) { fadedWhenDisabled_ = faded; }

signals:
    void mouseMoved(QPoint pos);
    void pressed(QPoint pos);
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool fadedWhenDisabled_ = false;
};

// A transparent label. Plain labels let the mouse through to the image under them, so the
// hover rule sees the pointer over the panel; clickable ones take the click themselves.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(QWidget* parent, const char* name, QPoint pos, const QFont& font, const QColor& color);
    // A label of fixed size that wraps its text.
    TextLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

    // Sets the text literally (no mnemonics, no rich text) and fits an auto-sized label to it.
    void setCaption(const QString& text);
    // Lets the label take clicks (with the hand cursor) instead of passing the mouse on, and
    // the keyboard: Tab reaches it, Enter or Space clicks it.
    void makeClickable();
    void setColor(const QColor& color);
    [[nodiscard]] bool autoSized() const { return autoSize_; }
    [[nodiscard]] bool clickable() const { return clickable_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool autoSize_ = true;
    bool clickable_ = false;
};

// Image A (normal), image B (hover, hidden at start) and a white centred label, all at the
// same place and all answering the click. While disabled it shows a grey face instead, so a
// button that does nothing looks so. Tab reaches it; Enter or Space presses it.
class ImageButton : public QWidget {
    Q_OBJECT
public:
    ImageButton(QWidget* parent, const char* name, const QRect& geometry, ButtonPalette palette, int fontPx);

    [[nodiscard]] bool hoverShown() const { return !imageB_->isHidden(); }
    void setHoverShown(bool hover);
    [[nodiscard]] TextLabel* label() const { return label_; }
    [[nodiscard]] QString caption() const { return label_->text(); }
    // Whether it shows the grey face of a disabled button.
    [[nodiscard]] bool disabledShown() const { return !imageD_->isHidden(); }
    // What a click, Enter or Space does: `clicked`, when enabled.
    void press();

signals:
    void clicked();
    // The pointer moved over the button while it showed its normal image.
    void hoverWanted(ImageButton* button);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showFace();

    ImageView* imageA_;
    ImageView* imageB_;
    ImageView* imageD_;
    TextLabel* label_;
    QWidget* focusFrame_;
};

// Tells assistive technology what the painted controls are: image buttons are buttons named by
// their captions, clickable labels and glyphs are links or buttons named by their text or tip.
void installAccessibility();

// The hover rule of one panel: at most one button shows its hover image, and every button
// returns to normal when the pointer is over the panel's background again.
class HoverGroup {
public:
    // `mayReset` tells whether the background may put the button back (always when empty).
    void add(ImageButton* button, std::function<bool()> mayReset = {});
    // The background's mouse move: every hovered button back to normal.
    void reset();

private:
    struct Member {
        ImageButton* button;
        std::function<bool()> mayReset;
    };
    std::vector<Member> members_;
};

}  // namespace tallowin::app
