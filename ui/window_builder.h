// Makes the controls of a window from its table: each at its place, named as
// in the table, with its caption, font, tooltip and glyph. The windows fetch
// the controls they work with from the result once, into typed members.
#pragma once

#include "layout.h"

#include <QFont>
#include <QRect>

#include <vector>

class QWidget;

namespace quorbin {

QRect ToQRect(const TRect& rect);
QFont ToQFont(const TFontSpec& font);

// Title, name and font of the window.
void SetupWindow(QWidget* window, const TWindowLayout& layout);

// One control per row of the table, indexed by row, made in the order the
// Tab key visits them so that the focus chain follows it.
std::vector<QWidget*> BuildControls(QWidget* client, const TWindowLayout& layout);

// The control of a row, as the class it was made of.
template <typename Widget> Widget* ControlAt(const std::vector<QWidget*>& controls, int row);

} // namespace quorbin

#include <QWidget>

namespace quorbin {

template <typename Widget> Widget* ControlAt(const std::vector<QWidget*>& controls, int row) {
    auto* widget = qobject_cast<Widget*>(controls.at(static_cast<std::size_t>(row)));
    if (!widget)
        throw std::logic_error("the window table and its window disagree on a control's kind");
    return widget;
}

} // namespace quorbin
