// Small helpers shared by the window layouts: every control sits at a fixed
// place in pixels and carries its name as its object name.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace quorbin {

template <typename Widget> Widget* Place(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// A label of fixed size whose text starts at its top left corner.
QLabel* MakeLabel(const QString& text, QWidget* parent, const char* name, QRect geometry,
                  bool wordWrap);

// The client area of a window with a sizeable frame, from its outer size:
// 4 pixels of frame on each side and a title bar of 19, as the classic
// Windows look draws them, and a menu line of 19 where there is one.
QSize ClientSizeOfSizeable(QSize outer, bool withMenu);

} // namespace quorbin
