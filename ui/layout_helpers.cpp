#include "layout_helpers.h"

#include <QLabel>

namespace quorbin {

namespace {
constexpr int kFrame = 4;
constexpr int kTitleBar = 19;
constexpr int kMenuLine = 19;
} // namespace

QLabel* MakeLabel(const QString& text, QWidget* parent, const char* name, QRect geometry,
                  bool wordWrap) {
    auto* label = Place(new QLabel(text, parent), name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
}

QSize ClientSizeOfSizeable(QSize outer, bool withMenu) {
    return {outer.width() - 2 * kFrame,
            outer.height() - 2 * kFrame - kTitleBar - (withMenu ? kMenuLine : 0)};
}

} // namespace quorbin
