/*
 * Builds the About page at fixed pixel positions: the product name and version, a clickable
 * support link, and the two saving options. The panel holds references to the window's save folder
 * and keep-folders flag. Panel3Enter copies them into the edit and the checkbox, the browse button
 * changes only the edit, and the save button writes both back to the references and to the
 * registry. Captions come from the language catalog in setTexts. Folder picking and link opening
 * go through replaceable function members.
 */
#include "app/about_panel.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "app/painting.h"
#include "app/texts.h"
#include "settings/install_stat.h"
#include "settings/registry_helpers.h"

namespace tallowin::app {

// The maker's support page. A reserved name until the real page exists.
const QString AboutPanel::kSupportAddress = QStringLiteral("https://www.tallowin.invalid/support");

AboutPanel::AboutPanel(QWidget* parent, PanelContext context, std::filesystem::path& saveDir, bool& keepFolders)
    : PanelBase(parent, "Panel3", context), saveDir_(saveDir), keepFolders_(keepFolders)
{
    // Frames the panel's body below the heading on the shared background image.
    outlineRect(back_->image, 1, 76, 800, 460, colors::OutlineGrey);
    addHeading(PanelIcon::About, "Panel3", colors::TabBlue);
    actionLabel_->move(88, 16);

    const QFont body = uiFont(fonts::BodyPx + 1);
    auto* productIcon = new ImageView(this, QRect(32, 98, 45, 50));
    productIcon->setObjectName(QStringLiteral("Panel3Icon1"));
    productIcon->image = panelIcon(PanelIcon::Product, {45, 50});
    auto* product = new TextLabel(this, "Panel3Label2A", QPoint(88, 104), uiFont(fonts::HintPx + 1, true), Qt::black);
    product->setCaption(QStringLiteral("Tallowin"));
    versionLabel_ = new TextLabel(this, "Panel3Label2B", QPoint(88, 128), body, colors::TextGrey);

    auto* supportIcon = new ImageView(this, QRect(32, 274, 31, 37));
    supportIcon->setObjectName(QStringLiteral("Panel3Icon3"));
    supportIcon->image = panelIcon(PanelIcon::Support, {31, 37});
    supportHint_ = new TextLabel(this, "Panel3Label4A", QRect(88, 272, 401, 36), body, colors::TextGrey,
                                 Qt::AlignLeft | Qt::AlignVCenter);
    auto linkFont = body;
    linkFont.setUnderline(true);
    supportLink = new TextLabel(this, "Panel3Label4B", QPoint(552, 282), linkFont, colors::LinkBlue);
    // The label shows only the host part of the support address; a click passes the full address
    // to openUrl, which can be swapped out, as browseForFolder is for tests.
    supportLink->setCaption(QUrl(kSupportAddress).host());
    supportLink->makeClickable();
    connect(supportLink, &TextLabel::clicked, this, [this] { openUrl(QUrl(kSupportAddress)); });

    auto* folderIcon = new ImageView(this, QRect(24, 345, 41, 35));
    folderIcon->setObjectName(QStringLiteral("Panel3Icon4"));
    folderIcon->image = panelIcon(PanelIcon::Folder, {41, 35});
    folderHint_ = new TextLabel(this, "Panel3Label5", QRect(88, 322, 400, 36), body, colors::TextGrey);
    saveDirEdit = new QLineEdit(this);
    saveDirEdit->setObjectName(QStringLiteral("Panel3Edit1"));
    saveDirEdit->setGeometry(88, 360, 370, 25);
    // The edit is read-only, so the folder changes only through the browse button, and Save reads
    // the path back from the edit's text.
    saveDirEdit->setReadOnly(true);
    browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("Panel3Button2"));
    browseButton->setGeometry(464, 360, 25, 25);
    connect(browseButton, &QPushButton::clicked, this, &AboutPanel::Panel3Button2Click);
    keepFoldersBox = new QCheckBox(this);
    keepFoldersBox->setObjectName(QStringLiteral("Panel3KeepFolders"));
    keepFoldersBox->setGeometry(88, 394, 440, 24);
    keepFoldersBox->setFont(body);
    saveButton = addButton(this, "Panel3Button3", {552, 358, 200, 40}, ButtonPalette::Blue);
    hover_.add(saveButton);
    connect(saveButton, &ImageButton::clicked, this, &AboutPanel::Panel3Button3BClick);

    browseForFolder = [this](const QString& title, const QString& start) {
        const auto chosen = QFileDialog::getExistingDirectory(this, title, start);
        // The system dialog returns an empty string on cancel; mapping that back to `start` keeps
        // the folder the edit already shows.
        return chosen.isEmpty() ? start : chosen;
    };
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void AboutPanel::setTexts()
{
    actionLabel_->setCaption(text("About", "About", "About"));
    hintLabel_->setText(text("About", "AboutHint", "Information about Tallowin"));
    // The caption is the translated word, one space, then the BuildNumber characters read as
    // Latin-1 with an explicit length, so no terminating zero is needed.
    versionLabel_->setCaption(text("About", "Version", "version") + QLatin1Char(' ')
                              + QString::fromLatin1(BuildNumber.data(), static_cast<int>(BuildNumber.size())));
    supportHint_->setText(text("About", "SupportHint", "For technical questions, please visit our support page:"));
    folderHint_->setText(text("Options", "Option1", "Select a folder where you wish to save recovered files."));
    browseButton->setToolTip(text("Buttons", "Browse", "Browse"));
    keepFoldersBox->setText(text("Options", "KeepFolders", "Keep the original folders of recovered files"));
    saveButton->label()->setCaption(text("Buttons", "Save", "Save changes"));
}

std::vector<QWidget*> AboutPanel::focusChain() const
{
    return {saveDirEdit, browseButton, keepFoldersBox, saveButton, supportLink};
}

void AboutPanel::Panel3Enter()
{
    // Each entry shows the stored values again, so a browse or a tick left unsaved on an earlier
    // visit is dropped.
    saveDirEdit->setText(QString::fromStdString(saveDir_.string()));
    keepFoldersBox->setChecked(keepFolders_);
}

void AboutPanel::Panel3Button2Click()
{
    // The dialog's title is the folder hint, and it starts at the folder the edit shows now, which
    // may be an earlier unsaved pick.
    saveDirEdit->setText(browseForFolder(folderHint_->text(), saveDirEdit->text()));
}

void AboutPanel::Panel3Button3BClick()
{
    // Both options are written on every save, changed or not: the window's reference first, then
    // the registry value under SettingsKey for the current user, and the confirmation is shown
    // last.
    saveDir_ = std::filesystem::path(saveDirEdit->text().toStdString());
    RegWriteString(ctx_.registry, RegRoot::CurrentUser, SettingsKey, "SaveDir", saveDirEdit->text().toStdString());
    keepFolders_ = keepFoldersBox->isChecked();
    RegWriteBool(ctx_.registry, RegRoot::CurrentUser, SettingsKey, "KeepFolders", keepFolders_);
    ctx_.ShowInfo(text("Options", "OptionsSaved", "Options are saved!"));
}

}  // namespace tallowin::app
