// Puts a control's hover text into the hint label whenever the mouse moves
// over that control. The text stays when the mouse leaves.
#pragma once

#include "hint_texts.h"

#include <QHash>
#include <QObject>

class QLabel;
class QWidget;

namespace quorbin {

class THintPanel : public QObject {
    Q_OBJECT
public:
    // Watches the children of `window` named in `hints`; owned by the label.
    THintPanel(QWidget* window, std::span<const THintText> hints, QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
    QHash<QObject*, QString> texts_;
};

} // namespace quorbin
