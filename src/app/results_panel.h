#pragma once
// The Scan Results page: the category tree, the file list, the search box, the selection
// links and the Preview, Recover and Cancel buttons, with their handlers.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <functional>

#include "app/panel_base.h"
#include "app/results_model.h"

namespace tallowin::app {

// What the page needs from the window besides the panel context.
struct ResultsPanelLinks {
    std::filesystem::path& saveDir;                           // the window's SaveDir
    bool& keepFolders;                                        // the window's KeepFolders
    std::function<std::filesystem::path()> animationFile;     // the wait window's animation
};

class ResultsPanel : public PanelBase {
    Q_OBJECT
public:
    ResultsPanel(QWidget* parent, PanelContext context, ResultsPanelLinks links);

    void setTexts() override;
    [[nodiscard]] std::vector<QWidget*> focusChain() const override;

    // Builds the tree from the results store and lists the first item that holds finds. The
    // mask is the one the scan ran with; it changes nothing that is built.
    void Panel4Enter(const QString& mask);
    // Lists every find of the tree item (a child of a group).
    void Panel4DListItemClick(QTreeWidgetItem* item);
    void Panel4FindButtonClick();
    void Panel4SelectLabelClick();
    void Panel4DeselectLabelClick();
    void Panel4Button1Click();  // Preview
    void Panel4Button2Click();  // Recover, and Stop while a run goes on
    void Panel4Button3Click();  // Cancel

    // Rows selected in the list.
    [[nodiscard]] int selectedCount() const;
    // Whether a recovery run is going on (Recover is Stop meanwhile).
    [[nodiscard]] bool recovering() const { return recovering_; }
    [[nodiscard]] ResultsModel& model() { return model_; }
    [[nodiscard]] QString selectionHint(int selected) const;

    // Opens the save folder after a run; tests put their own here.
    std::function<void(const QUrl&)> openUrl;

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
    // Cancel was confirmed: the window shows the scan panel again.
    void closed();
    // A recovery or a long listing began or ended: the window's tabs and close button follow.
    void busyChanged(bool busy);

private:
    void buildTree();
    void fitColumns();
    friend class BusyScope;
    void showRows(std::vector<ResultRow> rows);
    void refreshHint();
    void setRunning(bool running);
    void recoverSelected();
    [[nodiscard]] std::vector<bool> selectedRows() const;

    ResultsPanelLinks links_;
    ResultsModel model_;
    bool recovering_ = false;
};

}  // namespace tallowin::app
