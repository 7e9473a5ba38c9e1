#pragma once
// The Scan Results page: the category tree, the file list, the search box, the selection
// links and the Preview, Recover and Cancel buttons.
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include "app/panel_base.h"

namespace tallowin::app {

class ResultsPanel : public PanelBase {
    Q_OBJECT
public:
    ResultsPanel(QWidget* parent, PanelContext context);

    void setTexts() override;

    TextLabel* resultsCaption;   // Panel4ResultsLabel1
    TextLabel* resultsTotal;     // Panel4ResultsLabel2
    QTreeWidget* categoryList;   // Panel4DList
    QTreeView* fileList;         // Panel4FList
    TextLabel* findLabel;
    QLineEdit* findEdit;
    QPushButton* findButton;
    TextLabel* selectLabel;
    TextLabel* deselectLabel;
    ImageView* progressBar;
    TextLabel* progressLabel;
    ImageButton* previewButton;  // Panel4Button1
    ImageButton* recoverButton;  // Panel4Button2
    ImageButton* cancelButton;   // Panel4Button3

signals:
    void previewClicked();
    void recoverClicked();
    void cancelClicked();

private:
    QStandardItemModel columns_;
};

}  // namespace tallowin::app
