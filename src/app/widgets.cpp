/*
 * Implements the painted controls and their mouse, keyboard and accessibility behaviour. ImageView
 * draws its own image and reports pointer moves, presses and clicks, but ignores the mouse events
 * so the parent still receives them. TextLabel passes the mouse through until makeClickable.
 * ImageButton stacks three ImageViews, a label and a FocusFrame, and shows one face depending on
 * its enabled and hover state. HoverGroup listens to each button's hoverWanted and resets the
 * others first. installAccessibility registers a factory that gives these controls names and a
 * press action.
 */
#include "app/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/painting.h"

namespace tallowin::app {
namespace {

// Opacity ImageView::paintEvent applies to a disabled view that asked to fade.
constexpr double kFadedOpacity = 0.45;
// Pixels between the button's edge and its dotted focus rectangle on each side.
constexpr int kFocusInset = 4;

// Space, Return and keypad Enter all count as a press, for both TextLabel and ImageButton.
bool isPressKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A dotted line around the control that has the keyboard, drawn over whatever is under it.
class FocusFrame final : public QWidget {
public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent)
    {
        // The frame lies above the faces and label once raised, so it must let clicks through to
        // the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        // The extra -1 on right and bottom keeps the inset even, because drawRect with a one-pixel
        // pen covers one more pixel than the rect's width. For example, a 100×30 button gets dots
        // from (4,4) to (95,25), four pixels in from every edge.
        p.drawRect(rect().adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    }
};

// The painted controls as assistive technology should see them.
class PressableAccessible final : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // The name is taken in this order: an explicit accessible name, a button's caption, a
        // label's text, then the tool tip. The tool tip is the only source left for an ImageView.
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (auto* button = qobject_cast<ImageButton*>(widget()))
            return button->caption();
        if (auto* label = qobject_cast<QLabel*>(widget()))
            return label->text();
        return widget()->toolTip();
    }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // A disabled widget ignores the action, as it would a mouse click. A button goes through
        // press(), while labels and views emit clicked directly.
        if (action != pressAction() || !widget()->isEnabled())
            return;
        if (auto* button = qobject_cast<ImageButton*>(widget()))
            button->press();
        else if (auto* label = qobject_cast<TextLabel*>(widget()))
            emit label->clicked();
        else if (auto* view = qobject_cast<ImageView*>(widget()))
            emit view->clicked();
    }
};

// Returning null for anything else leaves Qt to build its usual accessible object.
QAccessibleInterface* pressableFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Matched by the meta-object's class name, which includes the namespace.
    if (className == QLatin1String("tallowin::app::ImageButton"))
        return new PressableAccessible(widget, QAccessible::Button);
    // A TextLabel is exposed as a link only after makeClickable; plain labels keep the default
    // interface.
    if (auto* label = qobject_cast<TextLabel*>(widget); label && label->clickable())
        return new PressableAccessible(widget, QAccessible::Link);
    // Only views with a tool tip qualify, since text() would otherwise find no name for them.
    if (className == QLatin1String("tallowin::app::ImageView") && !widget->toolTip().isEmpty())
        return new PressableAccessible(widget, QAccessible::Button);
    return nullptr;
}

}  // namespace

void installAccessibility()
{
    // Once per process: the factory list is the toolkit's.
    static const bool installed = [] {
        QAccessible::installFactory(&pressableFactory);
        return true;
    }();
    static_cast<void>(installed);
}

ImageView::ImageView(QWidget* parent, const QRect& geometry, const QColor& fill)
    : QWidget(parent), image(filledImage(geometry.size(), fill))
{
    setGeometry(geometry);
    // Tracking makes mouseMoveEvent fire without a button held, so mouseMoved reports plain
    // hovering.
    setMouseTracking(true);
}

// Clamped to 0..image width. For example, 250 on a 200-pixel image shows all 200, and -5 shows
// nothing.
void ImageView::setShownWidth(int width) { resize(std::clamp(width, 0, image.width()), height()); }

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (fadedWhenDisabled_ && !isEnabled())
        p.setOpacity(kFadedOpacity);
    p.drawImage(0, 0, image);
}

void ImageView::changeEvent(QEvent* event)
{
    // Only a fading view looks different when disabled, so only it needs a repaint on the change.
    if (event->type() == QEvent::EnabledChange && fadedWhenDisabled_)
        update();
    QWidget::changeEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->position().toPoint());
    event->ignore();  // the window may still drag
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button released inside the view while enabled; leaving the view
    // before release cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
    // Ignored too, so the parent still sees the release after clicked.
    event->ignore();
}

TextLabel::TextLabel(QWidget* parent, const char* name, QPoint pos, const QFont& font, const QColor& color)
    : QLabel(parent)
{
    setObjectName(QString::fromLatin1(name));
    setFont(font);
    setColor(color);
    // Plain text, so catalog strings containing markup characters are shown literally.
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    move(pos);
}

TextLabel::TextLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font, const QColor& color,
                     Qt::Alignment alignment)
    : TextLabel(parent, name, geometry.topLeft(), font, color)
{
    // A label made from a rect keeps that size; setCaption refits only labels made from a point.
    autoSize_ = false;
    setGeometry(geometry);
    setWordWrap(true);
    setAlignment(alignment);
}

void TextLabel::setCaption(const QString& text)
{
    setText(text);
    if (autoSize_)
        resize(sizeHint());
}

void TextLabel::makeClickable()
{
    clickable_ = true;
    // Undoes the transparency the constructor set, so the label itself receives the release.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void TextLabel::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is skipped, so holding Enter emits clicked once.
    if (clickable_ && isPressKey(event) && !event->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    // Drawn in the WindowText colour that setColor sets, so the outline matches the text.
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TextLabel::setColor(const QColor& color)
{
    auto pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only reached after makeClickable, since a plain label is transparent to the mouse.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

// The four children cover the whole button. They are created images first, then label, then frame,
// and a later Qt sibling stacks above an earlier one.
ImageButton::ImageButton(QWidget* parent, const char* name, const QRect& geometry, ButtonPalette palette, int fontPx)
    : QWidget(parent),
      imageA_(new ImageView(this, QRect(QPoint(0, 0), geometry.size()))),
      imageB_(new ImageView(this, QRect(QPoint(0, 0), geometry.size()))),
      imageD_(new ImageView(this, QRect(QPoint(0, 0), geometry.size()))),
      label_(new TextLabel(this, "", QRect(QPoint(0, 0), geometry.size()), uiFont(fontPx), Qt::white,
                           Qt::AlignCenter)),
      focusFrame_(new FocusFrame(this))
{
    setObjectName(QString::fromLatin1(name));
    label_->setObjectName(objectName() + QStringLiteral("Label"));
    // The rect constructor turned wrapping on; a button caption stays on one line.
    label_->setWordWrap(false);
    setGeometry(geometry);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // The palette paints the normal and hover faces into the views' images; the grey face ignores
    // the palette.
    PaintButtonImages(imageA_->image, imageB_->image, palette);
    PaintDisabledButtonImage(imageD_->image);
    // The faces pass the mouse through, like the label, so moves and releases reach the button's
    // own handlers.
    for (auto* child : {imageA_, imageB_, imageD_})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageB_->hide();
    imageD_->hide();
}

void ImageButton::setHoverShown(bool hover)
{
    imageB_->setVisible(hover);
    // showFace runs after, so a disabled button hides image B again even when hover was asked for.
    showFace();
}

void ImageButton::showFace()
{
    // Exactly one face shows: D while disabled, else B when hovered, else A.
    const bool enabled = isEnabled();
    imageD_->setVisible(!enabled);
    if (!enabled)
        imageB_->hide();
    imageA_->setVisible(enabled && imageB_->isHidden());
}

void ImageButton::press()
{
    // The one gate for mouse, keys and accessibility, so nothing emits clicked while disabled.
    if (isEnabled())
        emit clicked();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event)
{
    // Asks only while showing A and enabled, so repeated moves over a hovered button send nothing;
    // the group decides what shows.
    if (!hoverShown() && isEnabled())
        emit hoverWanted(this);
    QWidget::mouseMoveEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The enabled check lives in press().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void ImageButton::keyPressEvent(QKeyEvent* event)
{
    if (isPressKey(event) && !event->isAutoRepeat()) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageButton::changeEvent(QEvent* event)
{
    // Disabled: the grey face and a pale caption; enabled: the palette's colours as before.
    if (event->type() == QEvent::EnabledChange) {
        label_->setColor(isEnabled() ? QColor(Qt::white) : colors::DisabledCaption);
        showFace();
    }
    QWidget::changeEvent(event);
}

void ImageButton::focusInEvent(QFocusEvent* event)
{
    focusFrame_->show();
    // Raise keeps the dotted frame above the faces and label, whatever their stacking has become.
    focusFrame_->raise();
    QWidget::focusInEvent(event);
}

void ImageButton::focusOutEvent(QFocusEvent* event)
{
    focusFrame_->hide();
    QWidget::focusOutEvent(event);
}

void HoverGroup::add(ImageButton* button, std::function<bool()> mayReset)
{
    members_.push_back({button, std::move(mayReset)});
    // The connection's context is the button, so it ends with the button. The lambda holds this,
    // so the group must outlive every connected button.
    QObject::connect(button, &ImageButton::hoverWanted, button, [this](ImageButton* b) {
        if (b->hoverShown())
            return;
        // For example, moving from X to Y: reset drops X's hover image if X's mayReset allows,
        // then Y shows image B.
        reset();
        b->setHoverShown(true);
    });
}

void HoverGroup::reset()
{
    // A button whose mayReset returns false stays hovered, so two buttons can then show hover at
    // once.
    for (const auto& m : members_)
        if (m.button->hoverShown() && (!m.mayReset || m.mayReset()))
            m.button->setHoverShown(false);
}

}  // namespace tallowin::app
