/*
 * Builds the main window from its layout tables and places its two parts. SetupForm1 sets up the
 * window, makes the menu bar and then the client widget, and has the table's controls built inside
 * the client. FetchControls turns the built widgets, which come in table row order, into the typed
 * members of TForm1Ui. PlaceMenuAndClient must run again after each change of the window's size,
 * because the two parts are set by hand and not by a Qt layout.
 */
#include "main_window_layout.h"

#include "bit_btn.h"
#include "layout_helpers.h"
#include "panel.h"
#include "radio_group.h"
#include "spin_edit.h"
#include "window_builder.h"
#include "window_frame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>

namespace quorbin {

namespace {

using C = TForm1Control;

void FetchControls(const std::vector<QWidget*>& made, TForm1Ui& ui) {
    // The array has kForm1ControlCount places and std::copy checks no bounds, so the table must
    // not have more rows than that.
    std::copy(made.begin(), made.end(), ui.Controls.begin());
    ui.GroupBox1 = ControlAt<QGroupBox>(made, Row(C::GroupBox1));
    ui.CheckBox1 = ControlAt<QCheckBox>(made, Row(C::CheckBox1));
    ui.CheckBox2 = ControlAt<QCheckBox>(made, Row(C::CheckBox2));
    ui.SpinEdit1 = ControlAt<TSpinEdit>(made, Row(C::SpinEdit1));
    ui.CheckBox4 = ControlAt<QCheckBox>(made, Row(C::CheckBox4));
    ui.CheckBox5 = ControlAt<QCheckBox>(made, Row(C::CheckBox5));
    ui.CheckBox8 = ControlAt<QCheckBox>(made, Row(C::CheckBox8));
    ui.Label1 = ControlAt<QLabel>(made, Row(C::Label1));
    ui.GroupBox2 = ControlAt<QGroupBox>(made, Row(C::GroupBox2));
    ui.CheckBox3 = ControlAt<QCheckBox>(made, Row(C::CheckBox3));
    ui.SpinEdit2 = ControlAt<TSpinEdit>(made, Row(C::SpinEdit2));
    ui.Label2 = ControlAt<QLabel>(made, Row(C::Label2));
    ui.RadioGroup1 = ControlAt<TRadioGroup>(made, Row(C::RadioGroup1));
    ui.GroupBox3 = ControlAt<QGroupBox>(made, Row(C::GroupBox3));
    ui.CheckBox6 = ControlAt<QCheckBox>(made, Row(C::CheckBox6));
    ui.CheckBox7 = ControlAt<QCheckBox>(made, Row(C::CheckBox7));
    ui.Panel1 = ControlAt<TPanel>(made, Row(C::Panel1));
    ui.Label3 = ControlAt<QLabel>(made, Row(C::Label3));
    ui.BitBtn1 = ControlAt<TBitBtn>(made, Row(C::BitBtn1));
    ui.BitBtn2 = ControlAt<TBitBtn>(made, Row(C::BitBtn2));
    ui.BitBtn3 = ControlAt<TBitBtn>(made, Row(C::BitBtn3));
}

QMenuBar* SetupMenu(QWidget* window, TForm1Ui& ui) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Indexed by menu table row, like entry.Parent, and null for rows that are commands. A submenu
    // in row 0 fills submenus[0], and a later entry with Parent 0 is added to it, so a submenu's
    // row must come before the rows of its entries.
    std::vector<QMenu*> submenus(Form1Menu().size(), nullptr);
    for (std::size_t i = 0; i < Form1Menu().size(); ++i) {
        const TMenuEntry& entry = Form1Menu()[i];
        const QString caption = QString::fromLatin1(entry.Caption);
        QAction* action = nullptr;
        if (entry.Command == TMenuCommand::OpenSubmenu) {
            submenus[i] = bar->addMenu(caption);
            submenus[i]->setObjectName(QString::fromLatin1(entry.Name));
            action = submenus[i]->menuAction();
        } else {
            action = entry.Parent == kInWindow
                         ? bar->addAction(caption)
                         : submenus[static_cast<std::size_t>(entry.Parent)]->addAction(caption);
            action->setObjectName(QString::fromLatin1(entry.Name));
            // Only entries that run a command are listed; opening a submenu is left to Qt.
            ui.MenuCommands.emplace_back(action, entry.Command);
        }
        // Each case keeps one pointer, so the table should hold each command once: a second row
        // with the same command would replace the first one's pointer.
        switch (entry.Command) {
        case TMenuCommand::OpenSubmenu:
            ui.File1 = submenus[i];
            break;
        case TMenuCommand::QuitWithoutSaving:
            ui.Quitwithoutsaving1 = action;
            break;
        case TMenuCommand::SaveAndExit:
            ui.Exit1 = action;
            break;
        case TMenuCommand::ShowNote:
            ui.Note1 = action;
            break;
        case TMenuCommand::ShowAbout:
            ui.About1 = action;
            break;
        }
    }
    return bar;
}

} // namespace

TForm1Ui SetupForm1(QWidget* window) {
    // The empty braces set the pointers to null, so a menu member whose command has no row in the
    // table stays null.
    TForm1Ui ui{};
    const TWindowLayout& layout = Form1Layout();
    SetupWindow(window, layout);
    // CustomizeWindowHint drops Qt's default set of title bar hints, so the window gets just those
    // named here, with no minimize or maximize button among them.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ui.MainMenu1 = SetupMenu(window, ui);
    ui.Client = new QWidget(window);
    FetchControls(BuildControls(ui.Client, layout), ui);

    const TSize clientSize = ClientSizeOf(layout);
    // The table's size covers the client area alone, so the bar's height is added: a client 300
    // high under a bar 22 high needs a window 322 high. The menu must be filled by now, since its
    // size hint depends on its entries.
    window->resize(clientSize.Width, clientSize.Height + ui.MainMenu1->sizeHint().height());
    return ui;
}

void PlaceMenuAndClient(const TForm1Ui& ui, QSize windowSize) {
    // The same size hint that SetupForm1 added, so at the starting size the client gets back
    // exactly the table's height, as in 322 - 22 = 300.
    const int barHeight = ui.MainMenu1->sizeHint().height();
    ui.MainMenu1->setGeometry(0, 0, windowSize.width(), barHeight);
    ui.Client->setGeometry(0, barHeight, windowSize.width(), windowSize.height() - barHeight);
}

} // namespace quorbin
