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

} // namespace quorbin
