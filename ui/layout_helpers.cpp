/*
 * Builds a placed, named label with its alignment and wrapping set.
 */
#include "layout_helpers.h"

#include <QLabel>

namespace quorbin {

QLabel* MakeLabel(const QString& text, QWidget* parent, const char* name, QRect geometry,
                  bool wordWrap) {
    auto* label = Place(new QLabel(text, parent), name, geometry);
    // QLabel centres text vertically by default, which would lower short text in a tall box.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
}

} // namespace quorbin
