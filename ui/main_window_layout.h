// The controls of the main window, made from its table and fetched once
// into typed members. Behaviour lives in TForm1 and its shared logic.
#pragma once

#include "form1_layout.h"

#include <QSize>

#include <array>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace quorbin {

class TBitBtn;
class TPanel;
class TRadioGroup;
class TSpinEdit;

struct TForm1Ui {
    QMenuBar* MainMenu1;
    QWidget* Client; // the area below the menu bar that the places count from

    // Every control, by its row in the window's table.
    std::array<QWidget*, kForm1ControlCount> Controls;

    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    TSpinEdit* SpinEdit1;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox8;
    QLabel* Label1;
    QGroupBox* GroupBox2;
    QCheckBox* CheckBox3;
    TSpinEdit* SpinEdit2;
    QLabel* Label2;
    TRadioGroup* RadioGroup1;
    QGroupBox* GroupBox3;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    TPanel* Panel1;
    QLabel* Label3;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;
    TBitBtn* BitBtn3;

    QMenu* File1;
    QAction* Quitwithoutsaving1;
    QAction* Exit1;
    QAction* Note1;
    QAction* About1;
    // Every menu entry that runs a command, with its command.
    std::vector<std::pair<QAction*, TMenuCommand>> MenuCommands;

    QWidget* Control(TForm1Control control) const {
        return Controls[static_cast<std::size_t>(Row(control))];
    }
};

// Builds the controls into the window; the window owns them.
TForm1Ui SetupForm1(QWidget* window);

// The menu bar is a row across the top of the window; the client area, which
// the places count from, fills the rest, at any size of the window.
void PlaceMenuAndClient(const TForm1Ui& ui, QSize windowSize);

} // namespace quorbin
