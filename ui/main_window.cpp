/*
 * Connects the main window's widgets to the logic object in both directions. Widget signals are
 * passed to the logic with the control's enum value, and the logic answers through the Show, Ask
 * and Close methods, which update widgets, open boxes or emit signals for the application to act
 * on. Text crosses this border as std::string on the logic's side and QString on Qt's.
 */
#include "main_window.h"

#include "bit_btn.h"
#include "dialog_keys.h"
#include "error_box.h"
#include "hover_watcher.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>

namespace quorbin {

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TForm1::TForm1(const TBootStore& store, QWidget* parent)
    : QWidget(parent), ui_(SetupForm1(this)), logic_(store, *this) {
    new THoverWatcher(this, ui_.Controls, [this](TForm1Control control, TScreenPoint where) {
        logic_.MouseMove(control, where);
    });
    TDialogKeys::Install(this);
    ConnectEvents();
    // Comes after the connections, so a control changed during start-up already reports its change
    // to the logic.
    logic_.FormCreate();
}

void TForm1::ConnectEvents() {
    const auto& table = Form1Layout().Controls;
    for (std::size_t row = 0; row < table.size(); ++row) {
        // Rows of the layout table, the widget list and the enum share one numbering; reordering
        // one alone would send events under the wrong control.
        const auto control = static_cast<TForm1Control>(row);
        QWidget* widget = ui_.Controls[row];
        switch (table[row].Kind) {
        case TControlKind::CheckBox:
            // Sent on every change of the checked state, by the user or the
            // program; the logic tells the two apart.
            connect(qobject_cast<QCheckBox*>(widget), &QCheckBox::toggled, this,
                    [this, control](bool checked) { logic_.CheckBoxChanged(control, checked); });
            break;
        case TControlKind::SpinEdit:
            // The table's kind must match the widget's real class, or the cast gives null and
            // nothing is connected.
            connect(qobject_cast<TSpinEdit*>(widget), &TSpinEdit::TextChanged, this,
                    [this, control](const QString& text) {
                        logic_.SpinEditTextChanged(control, text.toStdString());
                    });
            break;
        case TControlKind::BitBtn:
            connect(qobject_cast<TBitBtn*>(widget), &QPushButton::clicked, this,
                    [this, control] { logic_.ButtonClicked(control); });
            break;
        default:
            break;
        }
    }
    connect(ui_.RadioGroup1, &TRadioGroup::ItemClicked, this,
            [this](int index) { logic_.MenuDefaultClicked(index); });
    // Each lambda takes its own copy of the command, as the loop's binding does not outlive its
    // pass.
    for (const auto& [action, command] : ui_.MenuCommands)
        connect(action, &QAction::triggered, this,
                [this, command = command] { logic_.MenuChosen(command); });
}

void TForm1::ShowChecked(TForm1Control checkBox, bool checked) {
    // Qt emits toggled only when the state really changes: showing the state a box already has
    // sends nothing back, while a new one reaches CheckBoxChanged.
    qobject_cast<QCheckBox*>(ui_.Control(checkBox))->setChecked(checked);
}

void TForm1::ShowSpinEditText(TForm1Control spinEdit, const std::string& text) {
    qobject_cast<TSpinEdit*>(ui_.Control(spinEdit))->SetText(FromStd(text));
}

void TForm1::ShowMenuDefault(const std::vector<std::string>& entries, int selected) {
    QStringList items;
    for (const std::string& entry : entries)
        items << FromStd(entry);
    // The items are replaced only when they differ, so a mere change of selection leaves the
    // existing ones in place.
    if (items != ui_.RadioGroup1->Items())
        ui_.RadioGroup1->SetItems(items);
    // Follows the items because the index refers to the new list.
    ui_.RadioGroup1->SetItemIndex(selected);
}

void TForm1::ShowHint(const std::string& text) {
    ui_.Label3->setText(FromStd(text));
}

void TForm1::ShowNote() {
    emit NoteRequested();
}

void TForm1::ShowAbout() {
    emit AboutRequested();
}

void TForm1::Close() {
    close();
}

void TForm1::ShowError(const std::string& title, const std::string& text) {
    ShowErrorBox(FromStd(title), FromStd(text));
}

bool TForm1::AskYesNo(const std::string& title, const std::string& text) {
    // No is the default button, so a hasty Enter declines; any result other than Yes counts as no.
    return QMessageBox::question(this, FromStd(title), FromStd(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The application has turned off quitting with the last window, so its loop ends through this
    // signal, which also closes the other two windows.
    emit Closed();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    // Uses the event's size, the new one, to lay out the menu and the client area again on each
    // resize.
    PlaceMenuAndClient(ui_, event->size());
    QWidget::resizeEvent(event);
}

} // namespace quorbin
