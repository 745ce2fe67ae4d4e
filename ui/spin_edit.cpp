#include "spin_edit.h"

#include "spin_edit_rules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace quorbin {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::TextChanged);
    SetValue(0);
}

std::int32_t TSpinEdit::Value() const {
    return SpinEditValue(text().toStdString());
}

void TSpinEdit::SetValue(std::int32_t value) {
    SetText(QString::fromStdString(SpinEditText(value)));
}

void TSpinEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps) {
    SetText(QString::fromStdString(SteppedSpinEditText(text().toStdString(), steps)));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TSpinEdit::validate(QString&, int&) const {
    // Typed characters are filtered in keyPressEvent; any text that results,
    // even an empty one, stays as the user left it.
    return QValidator::Acceptable;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    // Enter and Return belong to the window's default button.
    const bool dialogKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const char32_t separator = locale().decimalPoint().front().unicode();
    if (!dialogKey && !typed.isEmpty() && !IsSpinEditChar(typed.front().unicode(), separator)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

} // namespace quorbin
