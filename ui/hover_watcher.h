// Passes every mouse move over the main window's controls on, with the
// control it happened over and where on the screen; the shared logic decides what the hint panel
// then says.
#pragma once

#include "form1_layout.h"
#include "form1_logic.h"

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

namespace quorbin {

class THoverWatcher : public QObject {
    Q_OBJECT
public:
    using TMoved = std::function<void(TForm1Control, TScreenPoint)>;

    // Watches each of `controls` (by row of the main window's table); owned
    // by `owner`.
    THoverWatcher(QObject* owner, std::span<QWidget* const> controls, TMoved moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, TForm1Control> controls_;
    TMoved moved_;
};

} // namespace quorbin
