// A picture of the window, painted from its drawing whenever the control is
// painted: a window that is built but not yet shown draws nothing.
#pragma once

#include "drawings.h"

#include <QWidget>

namespace quorbin {

class TPictureView : public QWidget {
    Q_OBJECT
public:
    TPictureView(TPicture picture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
};

} // namespace quorbin
