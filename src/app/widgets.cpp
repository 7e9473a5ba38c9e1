#include "app/widgets.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/painting.h"

namespace tallowin::app {

ImageView::ImageView(QWidget* parent, const QRect& geometry, const QColor& fill)
    : QWidget(parent), image(filledImage(geometry.size(), fill))
{
    setGeometry(geometry);
    setMouseTracking(true);
}

void ImageView::setShownWidth(int width) { resize(std::clamp(width, 0, image.width()), height()); }

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    event->ignore();
}

TextLabel::TextLabel(QWidget* parent, const char* name, QPoint pos, const QFont& font, const QColor& color)
    : QLabel(parent)
{
    setObjectName(QString::fromLatin1(name));
    setFont(font);
    setColor(color);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    move(pos);
}

TextLabel::TextLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font, const QColor& color,
                     Qt::Alignment alignment)
    : TextLabel(parent, name, geometry.topLeft(), font, color)
{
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
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setCursor(Qt::PointingHandCursor);
}

void TextLabel::setColor(const QColor& color)
{
    auto pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

ImageButton::ImageButton(QWidget* parent, const char* name, const QRect& geometry, ButtonPalette palette, int fontPx)
    : QWidget(parent),
      imageA_(new ImageView(this, QRect(QPoint(0, 0), geometry.size()))),
      imageB_(new ImageView(this, QRect(QPoint(0, 0), geometry.size()))),
      label_(new TextLabel(this, "", QRect(QPoint(0, 0), geometry.size()), uiFont(fontPx), Qt::white,
                           Qt::AlignCenter))
{
    setObjectName(QString::fromLatin1(name));
    label_->setObjectName(objectName() + QStringLiteral("Label"));
    label_->setWordWrap(false);
    setGeometry(geometry);
    setMouseTracking(true);
    PaintButtonImages(imageA_->image, imageB_->image, palette);
    for (auto* child : {imageA_, imageB_})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageB_->hide();
}

void ImageButton::setHoverShown(bool hover)
{
    imageB_->setVisible(hover);
    imageA_->setVisible(!hover);
}

void ImageButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!hoverShown())
        emit hoverWanted(this);
    QWidget::mouseMoveEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

void ImageButton::changeEvent(QEvent* event)
{
    // A disabled button keeps its colours; only its label dims.
    if (event->type() == QEvent::EnabledChange)
        label_->setColor(isEnabled() ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE0));
    QWidget::changeEvent(event);
}

void HoverGroup::add(ImageButton* button, std::function<bool()> mayReset)
{
    members_.push_back({button, std::move(mayReset)});
    QObject::connect(button, &ImageButton::hoverWanted, button, [this](ImageButton* b) {
        if (b->hoverShown())
            return;
        reset();
        b->setHoverShown(true);
    });
}

void HoverGroup::reset()
{
    for (const auto& m : members_)
        if (m.button->hoverShown() && (!m.mayReset || m.mayReset()))
            m.button->setHoverShown(false);
}

}  // namespace tallowin::app
