#pragma once
// What the four panels have in common: a white page of 800 x 470 under the tabs, with a
// background image whose mouse moves put the panel's image buttons back to normal.
#include <QWidget>

#include <functional>
#include <vector>

#include "app/painting.h"
#include "app/widgets.h"
#include "platform/registry.h"
#include "scan/app_state.h"
#include "settings/catalog.h"

namespace tallowin::app {

// What a panel reads and writes besides its own controls; all of it owned by the window.
struct PanelContext {
    const Catalog& catalog;
    platform::Registry& registry;
    AppState& app;
    std::function<void(const QString&)> ShowInfo;
    std::function<bool(const QString&)> AskYesNo;
};

class PanelBase : public QWidget {
    Q_OBJECT
public:
    PanelBase(QWidget* parent, const char* name, PanelContext context);

    // Sets every text of the panel from the catalog.
    virtual void setTexts() = 0;
    // The controls the keyboard reaches, in reading order.
    [[nodiscard]] virtual std::vector<QWidget*> focusChain() const = 0;
    // The first of them that can take the keyboard now.
    [[nodiscard]] QWidget* firstControl() const;
    [[nodiscard]] ImageView* backImage() const { return back_; }
    [[nodiscard]] HoverGroup& hover() { return hover_; }

protected:
    [[nodiscard]] QString text(std::string_view section, std::string_view key, std::string_view english) const;
    // A sub-page with its own background image, which also drives this panel's hover rule.
    ImageView* addBackground(QWidget* page, const char* name);
    ImageButton* addButton(QWidget* parent, const char* name, const QRect& geometry, ButtonPalette palette,
                           int fontPx = fonts::BodyPx + 2);
    // The panel's icon, heading and hint line, at the places every panel uses.
    void addHeading(PanelIcon icon, const char* prefix, const QColor& color);

    PanelContext ctx_;
    ImageView* back_;
    HoverGroup hover_;
    TextLabel* actionLabel_ = nullptr;
    TextLabel* hintLabel_ = nullptr;
    ImageView* iconImage_ = nullptr;
};

}  // namespace tallowin::app
