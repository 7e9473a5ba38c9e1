#include "app/outcome_dialog.h"

#include "app/texts.h"

namespace tallowin::app {
namespace {

constexpr QSize kClient {560, 380};
constexpr int kDragHeight = 40;
constexpr QRect kSummary {28, 50, 504, 52};
constexpr QRect kDetails {28, 108, 504, 206};
constexpr QPoint kOk {230, 326};

}  // namespace

OutcomeDialog::OutcomeDialog(QWidget* owner, const Catalog& catalog, const QString& summary, const QStringList& lines)
    : FramedDialog(owner, catalog, kClient, kDragHeight, "Form3e"),
      summary_(new TextLabel(this, "InfoLabel", kSummary, uiFont(fonts::BodyPx), Qt::black, Qt::AlignLeft | Qt::AlignTop)),
      details_(new QPlainTextEdit(this)),
      ok_(addButton("Button1", kOk, ButtonPalette::Grey, catalogText(catalog, "Buttons", "OK", "OK")))
{
    title_->setCaption(catalogText(catalog, "Messages", "Information", "Information"));
    summary_->setWordWrap(true);
    // Three counts in a long language take more lines than the place has: the list and OK move
    // down, the dialog grows, and nothing of the counts is cut.
    const int extra = setWrapped(summary_, summary, kSummary.height());
    details_->setObjectName(QStringLiteral("OutcomeList"));
    details_->setGeometry(kDetails.translated(0, extra));
    details_->setReadOnly(true);
    details_->setTabChangesFocus(true);
    details_->setPlainText(lines.join(QLatin1Char('\n')));
    ok_->move(ok_->pos() + QPoint(0, extra));
    setHeight(extra);
    // Enter or Escape closes it, as OK does; Tab reaches the list to scroll it.
    setDefaultButton(ok_);
    QWidget::setTabOrder(details_, ok_);
    connect(ok_, &ImageButton::clicked, this, &QDialog::accept);
}

}  // namespace tallowin::app
