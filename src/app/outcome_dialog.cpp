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
    summary_->setText(summary);
    details_->setObjectName(QStringLiteral("OutcomeList"));
    details_->setGeometry(kDetails);
    details_->setReadOnly(true);
    details_->setPlainText(lines.join(QLatin1Char('\n')));
    connect(ok_, &ImageButton::clicked, this, &QDialog::accept);
}

}  // namespace tallowin::app
