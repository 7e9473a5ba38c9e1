/*
 * Builds the frame every panel shares: a page at the panel area with a full-size background image,
 * catalog lookups, and the icon, heading and hint at fixed places. Mouse moves over that
 * background, or over any sub-page background added later, reset the hover group, which returns
 * the image buttons to their normal look.
 */
#include "app/panel_base.h"

#include "app/texts.h"

namespace tallowin::app {

PanelBase::PanelBase(QWidget* parent, const char* name, PanelContext context)
    : QWidget(parent), ctx_(context), back_(new ImageView(this, QRect(QPoint(0, 0), geometry::PanelArea.size())))
{
    setObjectName(QString::fromLatin1(name));
    back_->setObjectName(objectName() + QStringLiteral("BackImage"));
    setGeometry(geometry::PanelArea);
    setFont(uiFont(fonts::BodyPx));
    connect(back_, &ImageView::mouseMoved, this, [this] { hover_.reset(); });
}

QWidget* PanelBase::firstControl() const
{
    // Walks the subclass's focus chain in reading order, skipping hidden, disabled and unfocusable
    // controls; returns null when none qualifies, for example while every control is disabled.
    for (auto* w : focusChain())
        if (w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            return w;
    return nullptr;
}

QString PanelBase::text(std::string_view section, std::string_view key, std::string_view english) const
{
    return catalogText(ctx_.catalog, section, key, english);
}

ImageView* PanelBase::addBackground(QWidget* page, const char* name)
{
    auto* background = new ImageView(page, QRect(QPoint(0, 0), page->size()));
    background->setObjectName(QString::fromLatin1(name));
    connect(background, &ImageView::mouseMoved, this, [this] { hover_.reset(); });
    return background;
}

ImageButton* PanelBase::addButton(QWidget* parent, const char* name, const QRect& geometry, ButtonPalette palette,
                                  int fontPx)
{
    auto* button = new ImageButton(parent, name, geometry, palette, fontPx);
    return button;
}

void PanelBase::addHeading(PanelIcon icon, const char* prefix, const QColor& color)
{
    const QString name = QString::fromLatin1(prefix);
    iconImage_ = new ImageView(this, QRect(28, 18, 37, 37));
    iconImage_->image = panelIcon(icon, {37, 37});
    iconImage_->setObjectName(name + QStringLiteral("IconImage"));
    // The heading is placed only by its top-left point, and the hint gets a 700 x 38 box below it;
    // both start at x 88, right of the 37-pixel icon at x 28.
    actionLabel_ = new TextLabel(this, "", QPoint(88, 16), uiFont(fonts::HeadingPx, true), color);
    actionLabel_->setObjectName(name + QStringLiteral("ActionLabel"));
    hintLabel_ = new TextLabel(this, "", QRect(88, 40, 700, 38), uiFont(fonts::HintPx), color);
    hintLabel_->setObjectName(name + QStringLiteral("HintLabel"));
}

}  // namespace tallowin::app
