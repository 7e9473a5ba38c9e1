/*
 * Walks a window's widget tree, measures each visible control against the text it draws, and
 * reports what is cut or overlapping. collect recurses through the children and sorts them by
 * class: labels, combo boxes, check boxes, plain text edits, trees and tree headers are measured
 * where they stand, and a problem line is added for each misfit. Each control's visible rectangle
 * is also gathered as an Item. layoutProblems then compares every pair of Items whose owners are
 * not ancestor and descendant, reporting overlaps, and drawn texts that come within kTextGap of
 * each other sideways. All rectangles are in top's coordinates, placed by inTop and clipped by
 * visibleArea.
 */
#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "app/widgets.h"

namespace tallowin::app::test {
namespace {

// One thing drawn on screen, compared against all the others: a whole control, a picture label, or
// the text a label draws.
struct Item {
    QString name;
    QRect rect;  // in the top widget's coordinates
    // Pairs whose owners contain one another are skipped, so a control never clashes with its own
    // parts.
    const QWidget* owner;
    bool text = false;  // a label's drawn text
};

// Two texts side by side on a line need this much room between them to read as two.
constexpr int kTextGap = 4;

// An unnamed widget is named by its class and, recursively, its nearest ancestor's name, ending in
// "nothing" when no ancestor has one.
QString nameOf(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QWidget* p = w->parentWidget();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ")
           + (p ? nameOf(p) : QStringLiteral("nothing"));
}

QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only the top-left corner is mapped and the size is kept, so a local rectangle just moves into
// top's coordinates.
QRect inTop(const QWidget* w, QWidget& top, const QRect& local)
{
    return QRect(w->mapTo(&top, local.topLeft()), local.size());
}

// The part of the top widget a widget can draw on: its rectangle cut by every parent's.
QRect visibleArea(const QWidget* w, QWidget& top)
{
    // Example: a child 100 wide at x=50 in a parent 120 wide keeps x 50 to 119, a width of 70; the
    // loop stops below top, and the last intersection clips to top itself.
    QRect area = inTop(w, top, w->rect());
    for (const QWidget* p = w->parentWidget(); p && p != &top; p = p->parentWidget())
        area &= inTop(p, top, p->rect());
    return area & top.rect();
}

// An ImageView that exactly fills its parent is a backdrop; as an Item it would overlap every
// sibling drawn on it.
bool isBackground(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return qobject_cast<const ImageView*>(w) && parent && w->geometry() == parent->rect();
}

// Strict: a widget is not its own ancestor, since the walk starts at b's parent.
bool isAncestor(const QWidget* a, const QWidget* b)
{
    for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
        if (p == a)
            return true;
    return false;
}

// Picture labels count as whole areas and are not measured for text. A text is first checked
// against its own contents rectangle (cut); only if it fits there is it checked against the
// parents' clipping.
void checkLabel(const QLabel& label, QWidget& top, QStringList& problems, std::vector<Item>& items)
{
    const bool picture = !label.pixmap().isNull() || label.movie() != nullptr;
    if (picture) {
        items.push_back({nameOf(&label), visibleArea(&label, top), &label});
        return;
    }
    if (label.text().isEmpty())
        return;
    // text is in the label's coordinates, shown the same rectangle in top's.
    const QRect text = drawnTextRect(label);
    const QRect shown = inTop(&label, top, text);
    if (!label.contentsRect().contains(text))
        problems << QStringLiteral("%1 cuts its text \"%2\": the text takes %3, the label %4")
                        .arg(nameOf(&label), label.text(), rectText(text), rectText(label.contentsRect()));
    else if (!visibleArea(&label, top).contains(shown))
        problems << QStringLiteral("%1: the text \"%2\" at %3 reaches out of its parent (%4 shown)")
                        .arg(nameOf(&label), label.text(), rectText(shown), rectText(visibleArea(&label, top)));
    // A label inside an image button belongs to the button, which takes its place as a whole.
    if (!qobject_cast<const ImageButton*>(label.parentWidget()))
        items.push_back({nameOf(&label) + QStringLiteral(" \"") + label.text() + QLatin1Char('"'), shown & top.rect(),
                         &label, true});
}

// Example: a 40x20 box counts as arrow-only and is skipped; a 41x20 one is measured.
void checkCombo(const QComboBox& combo, QStringList& problems)
{
    // A box that shows only its arrow (the presets of the mask) shows no text.
    if (combo.width() <= 2 * combo.height())
        return;
    // The option is filled as the combo would paint itself, so the style reports the same edit
    // field; every item must fit, not just the current one, since any can be chosen.
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.currentText = combo.currentText();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i) {
        const int needed = combo.fontMetrics().horizontalAdvance(combo.itemText(i));
        if (needed > field.width())
            problems << QStringLiteral("%1 cuts its item \"%2\": %3 pixels in a field of %4")
                            .arg(nameOf(&combo), combo.itemText(i))
                            .arg(needed)
                            .arg(field.width());
    }
}

void checkTree(const QTreeWidget& tree, QStringList& problems)
{
    const auto* delegate = tree.itemDelegate();
    // A std::function lets the lambda call itself; starting at the invisible root reaches items at
    // every depth.
    std::function<void(const QTreeWidgetItem*)> visit = [&](const QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* child = item->child(i);
            const QModelIndex index = tree.indexFromItem(child);
            const QRect cell = tree.visualRect(index);
            QStyleOptionViewItem option;
            option.initFrom(tree.viewport());
            option.font = tree.font();
            // Without a valid icon size the delegate is asked with a 16x16 decoration.
            option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(16, 16);
            option.rect = cell;
            if (tree.wordWrap())
                option.features |= QStyleOptionViewItem::WrapText;
            const QSize needed = delegate->sizeHint(option, index);
            // Unwrapped, only width can fall short; wrapped, the delegate answers for the cell's
            // width, so height is what counts. A row reaching the viewport's right edge is also
            // reported.
            const bool wide = !tree.wordWrap() && needed.width() > cell.width();
            const bool tall = tree.wordWrap() && needed.height() > cell.height();
            if (wide || tall || cell.right() >= tree.viewport()->width())
                problems << QStringLiteral("%1 cuts the caption \"%2\": it needs %3x%4, its row has %5 in a view %6 wide")
                                .arg(nameOf(&tree), child->text(0))
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(rectText(cell))
                                .arg(tree.viewport()->width());
            visit(child);
        }
    };
    visit(tree.invisibleRootItem());
}

// Only tree views with a visible header are checked; each shown section must be at least as wide
// as its size hint.
void checkHeader(const QAbstractItemView& view, QStringList& problems)
{
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    if (!tree || tree->isHeaderHidden())
        return;
    const QHeaderView* header = tree->header();
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const int needed = header->sectionSizeHint(i);
        if (needed > header->sectionSize(i))
            problems << QStringLiteral("%1 cuts the column head \"%2\": %3 pixels in %4")
                            .arg(nameOf(&view), view.model()->headerData(i, Qt::Horizontal).toString())
                            .arg(needed)
                            .arg(header->sectionSize(i));
    }
}

// Separate windows and children hidden relative to top are skipped. Labels, image buttons, combo
// boxes, check boxes, text edits, buttons, line edits and item views are leaves whose children are
// not visited; other containers add no Item and are recursed into.
void collect(QWidget& top, QWidget* w, QStringList& problems, std::vector<Item>& items)
{
    for (QObject* object : w->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(&top))
            continue;
        const QRect area = visibleArea(child, top);
        const QString name = nameOf(child);
        if (auto* label = qobject_cast<QLabel*>(child)) {
            checkLabel(*label, top, problems, items);
            continue;
        }
        // The button counts as one area; its label is still checked for fit, and checkLabel adds
        // no text Item when the label's parent is an ImageButton.
        if (auto* button = qobject_cast<ImageButton*>(child)) {
            items.push_back({name, area, child});
            if (button->label()->isVisibleTo(&top))
                checkLabel(*button->label(), top, problems, items);
            continue;
        }
        if (auto* view = qobject_cast<ImageView*>(child)) {
            // A non-background view of empty size adds no Item, but its children are still
            // visited.
            if (!isBackground(view) && !view->size().isEmpty())
                items.push_back({name, area, child});
            if (isBackground(view))
                continue;
            collect(top, child, problems, items);
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            checkCombo(*combo, problems);
            items.push_back({name, area, child});
            continue;
        }
        if (auto* box = qobject_cast<QCheckBox*>(child)) {
            // A check box whose preferred width exceeds its actual width has its text cut.
            if (box->sizeHint().width() > box->width())
                problems << QStringLiteral("%1 cuts its text \"%2\"").arg(name, box->text());
            items.push_back({name, area, child});
            continue;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(child)) {
            // Its lines wrap at the edge: a line that makes it scroll sideways is read in pieces.
            if (edit->horizontalScrollBar()->maximum() > 0)
                problems << QStringLiteral("%1 scrolls sideways to show its lines").arg(name);
            items.push_back({name, area, child});
            continue;
        }
        if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child)) {
            items.push_back({name, area, child});
            continue;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
            if (auto* tree = qobject_cast<QTreeWidget*>(view))
                checkTree(*tree, problems);
            checkHeader(*view, problems);
            items.push_back({name, area, child});
            continue;
        }
        collect(top, child, problems, items);
    }
}

}  // namespace

// The margin is taken off the contents rectangle, and the alignment is mirrored for right-to-left
// layouts. The bounding rectangle can spill past room when the text does not fit, which is what
// checkLabel detects.
QRect drawnTextRect(const QLabel& label)
{
    QRect room = label.contentsRect();
    const int margin = label.margin();
    room.adjust(margin, margin, -margin, -margin);
    int flags = static_cast<int>(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    if (label.wordWrap())
        flags |= Qt::TextWordWrap;
    return label.fontMetrics().boundingRect(room, flags, label.text());
}

QStringList layoutProblems(QWidget& top)
{
    QStringList problems;
    std::vector<Item> items;
    collect(top, &top, problems, items);
    // Each pair is compared once, with j starting past i.
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const auto& a = items[i];
            const auto& b = items[j];
            if (isAncestor(a.owner, b.owner) || isAncestor(b.owner, a.owner))
                continue;
            const QRect both = a.rect & b.rect;
            if (!both.isEmpty()) {
                problems << QStringLiteral("%1 %2 overlaps %3 %4").arg(a.name, rectText(a.rect), b.name, rectText(b.rect));
                // An overlap is reported once, without a second touch line for the same pair.
                continue;
            }
            // Only two texts need the gap. Example: a text whose right() is 100 is widened to 104,
            // so a text starting at x=104 touches it and one at 105 does not.
            if (a.text && b.text && !(a.rect.adjusted(-kTextGap, 0, kTextGap, 0) & b.rect).isEmpty())
                problems << QStringLiteral("%1 %2 touches %3 %4").arg(a.name, rectText(a.rect), b.name, rectText(b.rect));
        }
    }
    return problems;
}

}  // namespace tallowin::app::test
