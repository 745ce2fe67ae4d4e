// An edit box with up and down buttons for a whole number of seconds. Unlike
// QSpinBox it has no bounds and keeps whatever text the user typed: its value
// is that text read as an integer, 0 when it does not read as one.
#pragma once

#include <QAbstractSpinBox>

#include <cstdint>

namespace quorbin {

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    std::int32_t Value() const;
    void SetValue(std::int32_t value); // writes plain decimal text
    void SetText(const QString& text);

    void stepBy(int steps) override;

signals:
    // Every change of the text, typed or set.
    void TextChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quorbin
