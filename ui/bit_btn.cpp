#include "bit_btn.h"

namespace quorbin {

TBitBtn::TBitBtn(TBitBtnKind kind, const QString& caption, QWidget* parent)
    : QPushButton(ButtonGlyph(kind), caption, parent), kind_(kind) {
    setIconSize(QSize(16, 16));
    setDefault(kind == TBitBtnKind::OK);
    // A focused button takes Enter itself, in any window, not only in dialogs.
    setAutoDefault(true);
}

} // namespace quorbin
