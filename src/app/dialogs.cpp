/*
 * Builds the program's framed dialogs on FramedDialog, which owns the painted background, the
 * title label, the hover group and dragging by the top band. Each concrete dialog lays out its
 * labels and buttons at design positions, then passes each message through setWrapped. It moves
 * its buttons down, and grows itself, by the extra height setWrapped reports. QuestionDialog
 * records whether Yes was pressed. Messenger keeps one InfoBox and one YesNoBox and runs them
 * modally for each message.
 */
#include "app/dialogs.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/painting.h"
#include "app/texts.h"
#include "settings/registry_helpers.h"

namespace tallowin::app {
namespace {

constexpr QSize kButtonSize {100, 40};
constexpr int kTitlePx = 16;
constexpr QPoint kTitlePos {14, 8};
constexpr int kStandardDragHeight = 40;
constexpr QRect kMessageRect {28, 50, 300, 60};
constexpr int kMessageButtonsY = 130;

// Built on first use and then shared by every dialog and label.
const QFont& bodyFont()
{
    static const QFont font = uiFont(fonts::BodyPx);
    return font;
}

}  // namespace

// The background ImageView covers the whole client area and is created before the title. As an
// earlier child it is painted beneath the widgets added later.
FramedDialog::FramedDialog(QWidget* owner, const Catalog& catalog, QSize clientSize, int dragHeight, const char* name)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      catalog_(catalog),
      background_(new ImageView(this, QRect(QPoint(0, 0), clientSize))),
      title_(new TextLabel(this, "ActionLabel", kTitlePos, uiFont(kTitlePx), Qt::white)),
      designSize_(clientSize),
      dragHeight_(dragHeight)
{
    setObjectName(QString::fromLatin1(name));
    setFixedSize(clientSize);
    setFont(bodyFont());
    setAutoFillBackground(false);
    DrawDialogFrame(background_->image);
    // Set so the background itself receives mouse events; the mouseMoved connection below relies
    // on them to clear the hover group.
    background_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    connect(background_, &ImageView::mouseMoved, this, [this] { hover_.reset(); });
}

ImageButton* FramedDialog::addButton(const char* name, QPoint pos, ButtonPalette palette, const QString& caption)
{
    // Every button is 100 x 40 and joins the hover group, so hover state can be reset for all at
    // once.
    auto* button = new ImageButton(this, name, QRect(pos, kButtonSize), palette, fonts::BodyPx);
    button->label()->setCaption(caption);
    hover_.add(button);
    return button;
}

int FramedDialog::setWrapped(TextLabel* label, const QString& text, int designHeight)
{
    label->setText(text);
    // Measures at the label's own width with unlimited height to find the wrapped text's full
    // height. For example, a text needing 90 px in a 60 px place gives extra 30; the label becomes
    // 90 px tall and 30 is returned.
    const QRect room(0, 0, label->width(), QWIDGETSIZE_MAX);
    const int needed = label->fontMetrics().boundingRect(room, static_cast<int>(label->alignment()) | Qt::TextWordWrap, text).height();
    const int extra = std::max(0, needed - designHeight);
    label->resize(label->width(), designHeight + extra);
    return extra;
}

void FramedDialog::setHeight(int extra)
{
    const QSize size(designSize_.width(), designSize_.height() + extra);
    // When the size already matches, nothing is redrawn, so repeated messages of the same height
    // do not repaint the frame.
    if (size == this->size())
        return;
    setFixedSize(size);
    background_->setGeometry(QRect(QPoint(0, 0), size));
    // The frame is painted into a new image of the new size rather than reusing the image of the
    // former size.
    background_->image = QImage(size, QImage::Format_RGB32);
    DrawDialogFrame(background_->image);
    background_->update();
}

void FramedDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter is consumed here and never reaches QDialog. A focused ImageButton takes precedence
    // over the default button; with neither, Enter does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* focused = qobject_cast<ImageButton*>(focusWidget()))
            focused->press();
        else if (default_)
            default_->press();
        return;
    }
    // Every other key, Escape included, goes to QDialog, which rejects on Escape.
    QDialog::keyPressEvent(event);
}

void FramedDialog::showEvent(QShowEvent* event)
{
    // Centred over the main window each time it is shown.
    if (auto* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    QDialog::showEvent(event);
    // The keyboard starts on the default button, whose dotted frame marks it.
    if (default_)
        default_->setFocus(Qt::ActiveWindowFocusReason);
}

void FramedDialog::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Only a left press inside the top dragHeight_ pixels starts a drag. The offset is the press
    // point in dialog coordinates.
    if (event->button() == Qt::LeftButton && isDragArea(pos))
        dragOffset_ = pos;
    QDialog::mousePressEvent(event);
}

void FramedDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void FramedDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of any button ends the drag.
    dragOffset_.reset();
    QDialog::mouseReleaseEvent(event);
}

void QuestionDialog::showEvent(QShowEvent* event)
{
    // Reset before every showing, so a reused dialog starts unanswered and without stale hover
    // state. Rejecting leaves answer_ at kUnanswered.
    hover_.reset();
    answer_ = kUnanswered;
    FramedDialog::showEvent(event);
}

void InfoBox::setMessage(const QString& text)
{
    const int extra = setWrapped(infoLabel_, text, kMessageRect.height());
    // Positioned from the fixed row kMessageButtonsY, not from the button's current row, so a
    // reused box does not drift down with each long message.
    ok_->move(ok_->x(), kMessageButtonsY + extra);
    setHeight(extra);
}

void YesNoBox::setMessage(const QString& text)
{
    const int extra = setWrapped(infoLabel_, text, kMessageRect.height());
    yes_->move(yes_->x(), kMessageButtonsY + extra);
    no_->move(no_->x(), kMessageButtonsY + extra);
    setHeight(extra);
}

void QuestionDialog::answerYes()
{
    // Set before accept() so the answer can be read as soon as exec() returns.
    answer_ = kYes;
    accept();
}

InfoBox::InfoBox(QWidget* owner, const Catalog& catalog)
    : FramedDialog(owner, catalog, {350, 200}, kStandardDragHeight, "Form3a"),
      infoLabel_(new TextLabel(this, "InfoLabel", kMessageRect, bodyFont(), Qt::black, Qt::AlignCenter)),
      ok_(addButton("Button1", {126, kMessageButtonsY}, ButtonPalette::Grey, catalogText(catalog, "Buttons", "OK", "OK")))
{
    title_->setCaption(catalogText(catalog, "Messages", "Information", "Information"));
    connect(ok_, &ImageButton::clicked, this, &QDialog::accept);
    setDefaultButton(ok_);
}

YesNoBox::YesNoBox(QWidget* owner, const Catalog& catalog)
    : QuestionDialog(owner, catalog, {350, 200}, kStandardDragHeight, "Form3b"),
      infoLabel_(new TextLabel(this, "InfoLabel", kMessageRect, bodyFont(), Qt::black, Qt::AlignCenter)),
      yes_(addButton("Button1", {56, kMessageButtonsY}, ButtonPalette::Grey, catalogText(catalog, "Buttons", "Yes", "Yes"))),
      no_(addButton("Button2", {192, kMessageButtonsY}, ButtonPalette::Blue, catalogText(catalog, "Buttons", "No", "No")))
{
    title_->setCaption(catalogText(catalog, "Messages", "Confirmation", "Confirmation"));
    // Yes sets the answer and accepts; No only rejects, so answer() stays kUnanswered.
    connect(yes_, &ImageButton::clicked, this, [this] { answerYes(); });
    connect(no_, &ImageButton::clicked, this, &QDialog::reject);
    // Its questions confirm what the user has just asked for (restore, stop): Enter says yes,
    // Escape no.
    setDefaultButton(yes_);
}

SameDriveNote::SameDriveNote(QWidget* owner, const Catalog& catalog, platform::Registry& registry)
    : FramedDialog(owner, catalog, {414, 258}, 58, "Form3c"),
      check_(new QCheckBox(this)),
      ok_(addButton("Button1", {152, 190}, ButtonPalette::Grey, catalogText(catalog, "Buttons", "OK", "OK")))
{
    title_->setCaption(catalogText(catalog, "Note", "Important", "Important!"));
    constexpr int kTextHeight = 78;
    auto* text = new TextLabel(this, "InfoLabel", QRect(28, 58, 360, kTextHeight), bodyFont(), Qt::black);
    const int extra = setWrapped(text,
                                 catalogText(catalog, "Note", "Message2",
                                             "Saving recovered files onto the same drive where the original files "
                                             "were located can damage the chances of a full recovery. We recommend "
                                             "saving recovered files onto a different drive. "),
                                 kTextHeight);
    check_->setObjectName(QStringLiteral("Check1"));
    check_->setText(catalogText(catalog, "Note", "Message3", "Do not show message again"));
    // Row 152 plus the text's extra height keeps the check box below the grown text. The layout is
    // fixed once here, so the OK button moves relative to its current row.
    check_->move(104, 152 + extra);
    check_->resize(check_->sizeHint());
    ok_->move(ok_->x(), ok_->y() + extra);
    setHeight(extra);
    setDefaultButton(ok_);
    // Tab goes from the check box to OK.
    QWidget::setTabOrder(check_, ok_);
    // The registry is captured by reference, so it must outlive the dialog. ShowNote is written
    // false for the current user only when OK is pressed with the box ticked. Escape or closing
    // the window writes nothing.
    connect(ok_, &ImageButton::clicked, this, [this, &registry] {
        if (check_->isChecked())
            RegWriteBool(registry, RegRoot::CurrentUser, SettingsKey, "ShowNote", false);
        accept();
    });
}

CloseResultsBox::CloseResultsBox(QWidget* owner, const Catalog& catalog)
    : QuestionDialog(owner, catalog, {421, 271}, 58, "Form3d"),
      yes_(addButton("Button1", {96, 194}, ButtonPalette::Grey, catalogText(catalog, "Buttons", "Yes", "Yes"))),
      no_(addButton("Button2", {232, 194}, ButtonPalette::Green, catalogText(catalog, "Buttons", "No", "No")))
{
    title_->setCaption(catalogText(catalog, "Messages", "Information", "Information"));
    constexpr int kFirstHeight = 60;
    constexpr int kSecondHeight = 40;
    auto* first = new TextLabel(this, "Label1", QRect(28, 58, 360, kFirstHeight), bodyFont(), Qt::black);
    const int extra1 = setWrapped(first,
                                  catalogText(catalog, "Note", "NotSavedResults1",
                                              "Scan results are not saved. If you close this screen you will have to "
                                              "run a new scan to access the scan results again."),
                                  kFirstHeight);
    // The second label starts at 130 plus the first label's extra height, so it stays below the
    // first however far that grows.
    auto* second = new TextLabel(this, "Label2", QRect(28, 130 + extra1, 360, kSecondHeight), bodyFont(), Qt::black);
    const int extra = extra1 + setWrapped(second,
                                          catalogText(catalog, "Note", "NotSavedResults2",
                                                      "Do you still wish to close this screen?"),
                                          kSecondHeight);
    // The buttons move by the sum of both extras. For example, extras of 20 and 10 put them at y
    // 224 and make the dialog 301 px tall.
    yes_->move(yes_->x(), yes_->y() + extra);
    no_->move(no_->x(), no_->y() + extra);
    setHeight(extra);
    connect(yes_, &ImageButton::clicked, this, [this] { answerYes(); });
    connect(no_, &ImageButton::clicked, this, &QDialog::reject);
    // Closing loses the results: Enter keeps them, as the green No suggests.
    setDefaultButton(no_);
}

WaitWindow::WaitWindow(QWidget* owner, const Catalog& catalog, std::filesystem::path animationFile)
    : FramedDialog(owner, catalog, {350, 200}, kStandardDragHeight, "Form1c"),
      animationFile_(std::move(animationFile)),
      animation_(new QLabel(this))
{
    title_->setCaption(catalogText(catalog, "Messages", "Information", "Information"));
    auto* text = new TextLabel(this, "InfoLabel", QRect(68, 66, 213, 20), bodyFont(), Qt::black, Qt::AlignHCenter);
    text->setText(catalogText(catalog, "Process", "Message1", "Please wait..."));
    animation_->setObjectName(QStringLiteral("AnimationImage"));
    animation_->setGeometry(152, 104, 48, 48);
    std::error_code ec;
    // The error_code overload keeps a failing check from throwing; any failure counts as not
    // found. The file is checked only here, while the movie is loaded at showing time.
    animationFound_ = !animationFile_.empty() && std::filesystem::is_regular_file(animationFile_, ec);
    // Non-modal, so the main window keeps working while the list fills.
    setModal(false);
}

void WaitWindow::showEvent(QShowEvent* event)
{
    FramedDialog::showEvent(event);
    // Nothing is tried without a found file. Once a valid movie is held, later showings load
    // nothing; an invalid file is tried again at each showing.
    if (!animationFound_ || movie_)
        return;
    // A file that is not a valid animation leaves the window with its text alone.
    auto movie = std::make_unique<QMovie>(QString::fromStdString(animationFile_.string()));
    if (!movie->isValid())
        return;
    // The label displays the movie but does not own it; movie_ keeps it alive.
    animation_->setMovie(movie.get());
    movie->start();
    movie_ = std::move(movie);
}

void WaitWindow::hideEvent(QHideEvent* event)
{
    // Stops the movie while the window is hidden.
    if (movie_)
        movie_->stop();
    FramedDialog::hideEvent(event);
}

// Both boxes share the same owner and are built once, then reused for every message.
Messenger::Messenger(QWidget* owner, const Catalog& catalog, const std::atomic<bool>* quitting)
    : info_(std::make_unique<InfoBox>(owner, catalog)), yesNo_(std::make_unique<YesNoBox>(owner, catalog)),
      quitting_(quitting)
{
}

void Messenger::ShowInfo(const QString& text)
{
    // With a null quitting_ the boxes always open. Once it reads true, ShowInfo returns at once
    // and AskYesNo answers false without showing anything.
    if (quitting_ && quitting_->load())
        return;
    info_->setMessage(text);
    info_->exec();
}

bool Messenger::AskYesNo(const QString& text)
{
    if (quitting_ && quitting_->load())
        return false;
    yesNo_->setMessage(text);
    yesNo_->exec();
    // exec() blocks until the box closes. Only Yes sets kYes, so No, Escape or closing the window
    // all give false.
    return yesNo_->answer() == QuestionDialog::kYes;
}

}  // namespace tallowin::app
