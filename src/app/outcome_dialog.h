#pragma once
// The end of a recovery that did not simply bring every file back: the counts, and a line for
// each file that needs the user's attention (what became of it, why, and the name it was saved
// under), in a list that holds any number of them.
#include <QPlainTextEdit>

#include "app/dialogs.h"

namespace tallowin::app {

class OutcomeDialog final : public FramedDialog {
    Q_OBJECT
public:
    OutcomeDialog(QWidget* owner, const Catalog& catalog, const QString& summary, const QStringList& lines);

    [[nodiscard]] QPlainTextEdit* details() const { return details_; }

private:
    TextLabel* summary_;
    QPlainTextEdit* details_;
    ImageButton* ok_;
};

}  // namespace tallowin::app
