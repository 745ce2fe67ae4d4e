#include "spin_edit.h"

#include "text_to_integer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace quorbin {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    SetValue(0);
}

std::int32_t TSpinEdit::Value() const {
    return TextToInteger(text().toStdString(), THexPrefix::Ignored).value_or(0);
}

void TSpinEdit::SetValue(std::int32_t value) {
    lineEdit()->setText(QString::number(value));
}

void TSpinEdit::stepBy(int steps) {
    // No bounds, but a step never leaves the 32-bit range the record holds.
    const std::int64_t next = static_cast<std::int64_t>(Value()) + steps;
    SetValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        next, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TSpinEdit::validate(QString&, int&) const {
    // Typed characters are filtered in keyPressEvent; any text that results,
    // even an empty one, stays as the user left it.
    return QValidator::Acceptable;
}

bool TSpinEdit::IsValidChar(QChar c) const {
    const bool control = c.unicode() < 0x20 && c != QLatin1Char('\r');
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return digit || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == locale().decimalPoint().front() || control;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    // Enter and Return belong to the window's default button.
    const bool dialogKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    if (!dialogKey && !typed.isEmpty() && !IsValidChar(typed.front())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

} // namespace quorbin
