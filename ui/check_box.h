// A check box that takes a click anywhere in its place, as a Windows check
// box does, not only over its box and caption: the place is often wider than
// the caption, and hovering there already shows the box's hint.
#pragma once

#include <QCheckBox>

namespace quorbin {

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(const QString& caption, QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& pos) const override;
};

} // namespace quorbin
