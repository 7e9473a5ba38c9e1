#pragma once
// What a user sees of a window's texts, measured with the fonts the window draws them in: a
// text that does not fit its control is cut or elided, and two controls whose drawn parts meet
// cover each other.
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace tallowin::app::test {

// Where a label draws its text, in its own coordinates (as QLabel lays it out).
[[nodiscard]] QRect drawnTextRect(const QLabel& label);

// Every text of `top` and the visible widgets within it that is cut, elided or clipped by its
// parent, and every pair of visible controls or drawn texts that overlap. Each problem is one
// line naming the controls by object name, with the text and the rectangles involved.
[[nodiscard]] QStringList layoutProblems(QWidget& top);

}  // namespace tallowin::app::test
