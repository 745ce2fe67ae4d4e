// A panel framed by a lowered outer bevel and a raised inner one, with a
// caption in its middle.
#pragma once

#include <QFrame>

namespace quorbin {

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

} // namespace quorbin
