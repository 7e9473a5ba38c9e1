#pragma once
// The program's own small dialogs: the information box, the yes/no question, the same-drive
// note, the close-results question and the wait window. All share the framed look of the
// main window, are dragged by their top band and take no keyboard focus on their buttons.
#include <QDialog>
#include <QMovie>

#include <filesystem>
#include <atomic>
#include <memory>
#include <vector>

#include "app/widgets.h"
#include "platform/registry.h"
#include "settings/catalog.h"

class QCheckBox;

namespace tallowin::app {

class FramedDialog : public QDialog {
    Q_OBJECT
public:
    FramedDialog(QWidget* owner, const Catalog& catalog, QSize clientSize, int dragHeight, const char* name);

    // Whether a press at `pos` (dialog coordinates) starts dragging the dialog.
    [[nodiscard]] bool isDragArea(QPoint pos) const { return pos.y() < dragHeight_ && rect().contains(pos); }
    [[nodiscard]] TextLabel* titleLabel() const { return title_; }

protected:
    ImageButton* addButton(const char* name, QPoint pos, ButtonPalette palette, const QString& caption);
    // Sets a word-wrapped label's text and returns how many pixels taller than its place the
    // text is (0 when it fits): the dialog grows by that much rather than cut the message.
    [[nodiscard]] static int setWrapped(TextLabel* label, const QString& text, int designHeight);
    // The dialog at its design size plus `extra` pixels of height, its frame drawn again.
    void setHeight(int extra);
    // Escape closes without an answer, as the toolkit does; Enter presses the button that has
    // the keyboard, or the default one.
    void keyPressEvent(QKeyEvent* event) override;
    void setDefaultButton(ImageButton* button) { default_ = button; }
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    const Catalog& catalog_;
    ImageView* background_;
    TextLabel* title_;
    HoverGroup hover_;

private:
    QSize designSize_;
    int dragHeight_;
    std::optional<QPoint> dragOffset_;
    ImageButton* default_ = nullptr;
};

// A dialog whose Answer is 2 while it is shown and 1 after Yes.
class QuestionDialog : public FramedDialog {
    Q_OBJECT
public:
    using FramedDialog::FramedDialog;
    static constexpr int kUnanswered = 2;
    static constexpr int kYes = 1;
    [[nodiscard]] int answer() const { return answer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void answerYes();

private:
    int answer_ = kUnanswered;
};

class InfoBox : public FramedDialog {
    Q_OBJECT
public:
    InfoBox(QWidget* owner, const Catalog& catalog);
    void setMessage(const QString& text);
    [[nodiscard]] ImageButton* okButton() const { return ok_; }

private:
    TextLabel* infoLabel_;
    ImageButton* ok_;
};

class YesNoBox : public QuestionDialog {
    Q_OBJECT
public:
    YesNoBox(QWidget* owner, const Catalog& catalog);
    void setMessage(const QString& text);
    [[nodiscard]] ImageButton* yesButton() const { return yes_; }
    [[nodiscard]] ImageButton* noButton() const { return no_; }

private:
    TextLabel* infoLabel_;
    ImageButton* yes_;
    ImageButton* no_;
};

// Shown before a recovery run writes anything, unless the user asked not to see it again.
class SameDriveNote : public FramedDialog {
    Q_OBJECT
public:
    SameDriveNote(QWidget* owner, const Catalog& catalog, platform::Registry& registry);
    [[nodiscard]] QCheckBox* checkBox() const { return check_; }
    [[nodiscard]] ImageButton* okButton() const { return ok_; }

private:
    QCheckBox* check_;
    ImageButton* ok_;
};

class CloseResultsBox : public QuestionDialog {
    Q_OBJECT
public:
    CloseResultsBox(QWidget* owner, const Catalog& catalog);
    [[nodiscard]] ImageButton* yesButton() const { return yes_; }
    [[nodiscard]] ImageButton* noButton() const { return no_; }

private:
    ImageButton* yes_;
    ImageButton* no_;
};

// Shown without blocking while a long list is filled; plays "Animation.gif" when there is one.
class WaitWindow : public FramedDialog {
    Q_OBJECT
public:
    WaitWindow(QWidget* owner, const Catalog& catalog, std::filesystem::path animationFile);
    [[nodiscard]] bool animationFound() const { return animationFound_; }
    [[nodiscard]] bool animationRunning() const { return movie_ && movie_->state() == QMovie::Running; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::filesystem::path animationFile_;
    bool animationFound_ = false;
    QLabel* animation_;
    std::unique_ptr<QMovie> movie_;
};

// The two standing dialogs, created after the main window and reused for every message.
class Messenger {
public:
    // Once `quitting` is set no box opens: a question is answered no.
    Messenger(QWidget* owner, const Catalog& catalog, const std::atomic<bool>* quitting = nullptr);
    void ShowInfo(const QString& text);
    [[nodiscard]] bool AskYesNo(const QString& text);
    [[nodiscard]] InfoBox& infoBox() { return *info_; }
    [[nodiscard]] YesNoBox& yesNoBox() { return *yesNo_; }

private:
    std::unique_ptr<InfoBox> info_;
    std::unique_ptr<YesNoBox> yesNo_;
    const std::atomic<bool>* quitting_;
};

}  // namespace tallowin::app
