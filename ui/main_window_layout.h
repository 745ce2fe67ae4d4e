// The controls of the main window, their places, sizes, captions and tab
// order. Behaviour lives in TForm1.
#pragma once

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMenu;

namespace quorbin {

class TBitBtn;
class TPanel;
class TRadioGroup;
class TSpinEdit;

struct TForm1Ui {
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
};

// Builds the controls into the window; the window owns them.
TForm1Ui SetupForm1(QMainWindow* window);

} // namespace quorbin
