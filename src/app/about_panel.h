#pragma once
// The About page: product name and version, the support link, and the options of the program:
// the folder recovered files are saved into, and whether they keep their original folders there.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <functional>

#include "app/panel_base.h"

namespace tallowin::app {

class AboutPanel : public PanelBase {
    Q_OBJECT
public:
    // `saveDir` and `keepFolders` are the window's SaveDir and KeepFolders, changed only by
    // Save changes.
    AboutPanel(QWidget* parent, PanelContext context, std::filesystem::path& saveDir, bool& keepFolders);

    void setTexts() override;
    [[nodiscard]] std::vector<QWidget*> focusChain() const override;
    void Panel3Enter();

    // Picks a folder; returns `start` when the user cancels. Tests replace the system dialog.
    std::function<QString(const QString& title, const QString& start)> browseForFolder;
    // Opens an address with the desktop's handler.
    std::function<void(const QUrl&)> openUrl;

    QLineEdit* saveDirEdit;      // Panel3Edit1
    QPushButton* browseButton;   // Panel3Button2
    QCheckBox* keepFoldersBox;   // Panel3KeepFolders
    ImageButton* saveButton;     // Panel3Button3
    TextLabel* supportLink;      // Panel3Label4B

    static const QString kSupportAddress;

private:
    void Panel3Button2Click();
    void Panel3Button3BClick();

    std::filesystem::path& saveDir_;
    bool& keepFolders_;
    TextLabel* versionLabel_;
    TextLabel* supportHint_;
    TextLabel* folderHint_;
};

}  // namespace tallowin::app
