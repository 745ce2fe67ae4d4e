#include "main_window.h"

#include "bit_btn.h"
#include "boot_store.h"
#include "dialog_keys.h"
#include "error_box.h"
#include "hint_panel.h"
#include "menu_default_choice.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>

namespace quorbin {

TForm1::TForm1(const TBootStore& store, const TActionGuard& guard, QWidget* parent)
    : QMainWindow(parent), store_(store), ui_(SetupForm1(this)),
      menuDefault_(new TMenuDefaultChoice(ui_.RadioGroup1)), controls_(this, *menuDefault_) {
    new THintPanel(this, HoverHints(), ui_.Label3);
    TDialogKeys::Install(this);
    ConnectActions(guard);
    FormCreate();
}

void TForm1::ConnectActions(const TActionGuard& guard) {
    // QCheckBox::toggled is sent on every change of the checked state, by the
    // user or by the program, and not when the state is set to what it
    // already is: the click actions of the check boxes ride on it.
    connect(ui_.CheckBox6, &QCheckBox::toggled, this, guard.Guarded([this] { CheckBox6Click(); }));
    connect(ui_.CheckBox8, &QCheckBox::toggled, this, guard.Guarded([this] { CheckBox8Click(); }));
    connect(ui_.BitBtn1, &QPushButton::clicked, this, guard.Guarded([this] { BitBtn1Click(); }));
    connect(ui_.Exit1, &QAction::triggered, this, guard.Guarded([this] { BitBtn1Click(); }));
    connect(ui_.BitBtn2, &QPushButton::clicked, this, guard.Guarded([this] { BitBtn2Click(); }));
    connect(ui_.Quitwithoutsaving1, &QAction::triggered, this,
            guard.Guarded([this] { BitBtn2Click(); }));
    connect(ui_.BitBtn3, &QPushButton::clicked, this, guard.Guarded([this] { BitBtn3Click(); }));
    connect(ui_.Note1, &QAction::triggered, this, guard.Guarded([this] { Note1Click(); }));
    connect(ui_.About1, &QAction::triggered, this, guard.Guarded([this] { About1Click(); }));
}

void TForm1::FormCreate() {
    controls_.Put(store_.LoadBootOptions());
}

void TForm1::CheckBox6Click() {
    menuDefault_->RebuildMenuDefaultList(ui_.CheckBox6->isChecked());
}

void TForm1::CheckBox8Click() {
    ui_.Label3->setText(QString::fromUtf8(kDoubleBufferClickHint));
}

void TForm1::BitBtn1Click() {
    store_.SaveBootOptions(controls_.Gather());
    close();
}

void TForm1::BitBtn2Click() {
    close();
}

void TForm1::BitBtn3Click() {
    controls_.PutWindowsDefaults();
}

void TForm1::Note1Click() {
    emit NoteRequested();
}

void TForm1::About1Click() {
    emit AboutRequested();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    emit Closed();
}

} // namespace quorbin
