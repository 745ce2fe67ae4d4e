/*
 * Widens a check box's clickable area to its whole rectangle through the hit test Qt consults for
 * mouse presses.
 */
#include "check_box.h"

namespace quorbin {

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

bool TCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace quorbin
