#include "main_window_layout.h"

#include "bit_btn.h"
#include "classic_font.h"
#include "hint_texts.h"
#include "layout_helpers.h"
#include "panel.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

namespace quorbin {

namespace {

const QSize kOuterSize(616, 350);

QCheckBox* MakeCheckBox(const char* caption, QWidget* parent, const char* name, QRect geometry) {
    return Place(new QCheckBox(QString::fromLatin1(caption), parent), name, geometry);
}

TBitBtn* MakeButton(TBitBtnKind kind, const char* caption, const char* toolTip, QWidget* parent,
                    const char* name, QRect geometry) {
    auto* button = Place(new TBitBtn(kind, QString::fromLatin1(caption), parent), name, geometry);
    button->setToolTip(QString::fromLatin1(toolTip));
    return button;
}

void SetupMenu(QMainWindow* window, TForm1Ui& ui) {
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    ui.File1 = bar->addMenu(QStringLiteral("&File"));
    ui.File1->setObjectName(QStringLiteral("File1"));
    ui.Quitwithoutsaving1 = ui.File1->addAction(QStringLiteral("&Quit without saving"));
    ui.Quitwithoutsaving1->setObjectName(QStringLiteral("Quitwithoutsaving1"));
    ui.Exit1 = ui.File1->addAction(QStringLiteral("Save and &Exit"));
    ui.Exit1->setObjectName(QStringLiteral("Exit1"));
    ui.Note1 = bar->addAction(QStringLiteral("&Note"));
    ui.Note1->setObjectName(QStringLiteral("Note1"));
    ui.About1 = bar->addAction(QStringLiteral("&About"));
    ui.About1->setObjectName(QStringLiteral("About1"));
}

void SetupBootOptions(QWidget* client, TForm1Ui& ui) {
    ui.GroupBox1 =
        Place(new QGroupBox(QStringLiteral("Boot Options"), client), "GroupBox1", {8, 0, 345, 137});
    QWidget* box = ui.GroupBox1;
    ui.CheckBox2 =
        MakeCheckBox("Enable startup Option keys (F5, F6, F8)", box, "CheckBox2", {8, 40, 217, 17});
    ui.CheckBox1 =
        MakeCheckBox("Enable F4 to start old DOS version", box, "CheckBox1", {8, 16, 193, 17});
    ui.SpinEdit1 = Place(new TSpinEdit(box), "SpinEdit1", {288, 12, 49, 22});
    ui.CheckBox4 = MakeCheckBox("Start Windows", box, "CheckBox4", {8, 64, 97, 17});
    ui.CheckBox5 =
        MakeCheckBox("Show splash screen at startup", box, "CheckBox5", {8, 88, 177, 17});
    ui.CheckBox8 = MakeCheckBox("Load double-buffer driver", box, "CheckBox8", {8, 112, 185, 17});
    ui.Label1 = MakeLabel(QStringLiteral("Boot delay"), box, "Label1", {234, 16, 50, 13}, false);
}

void SetupBootMenuOptions(QWidget* client, TForm1Ui& ui) {
    ui.GroupBox2 = Place(new QGroupBox(QStringLiteral("Boot Menu Options"), client), "GroupBox2",
                         {360, 0, 241, 113});
    QWidget* box = ui.GroupBox2;
    ui.CheckBox3 = MakeCheckBox("Start with boot menu ", box, "CheckBox3", {8, 16, 129, 17});
    ui.SpinEdit2 = Place(new TSpinEdit(box), "SpinEdit2", {120, 44, 49, 22});
    ui.Label2 =
        MakeLabel(QStringLiteral("Boot menu delay"), box, "Label2", {26, 48, 79, 13}, false);
    ui.RadioGroup1 = Place(new TRadioGroup(QStringLiteral("Menu Default Option"), client),
                           "RadioGroup1", {360, 120, 241, 137});
}

void SetupSaveModeOptions(QWidget* client, TForm1Ui& ui) {
    ui.GroupBox3 = Place(new QGroupBox(QStringLiteral("Save Mode Options"), client), "GroupBox3",
                         {8, 144, 345, 81});
    QWidget* box = ui.GroupBox3;
    ui.CheckBox6 = MakeCheckBox("Show network as menu option", box, "CheckBox6", {8, 40, 167, 17});
    ui.CheckBox7 =
        MakeCheckBox("Show warning when starting in save mode", box, "CheckBox7", {8, 16, 225, 17});
}

void SetupHintsAndButtons(QWidget* client, TForm1Ui& ui) {
    ui.Panel1 = Place(new TPanel(QStringLiteral(" "), client), "Panel1", {8, 232, 345, 65});
    ui.Label3 =
        MakeLabel(QString::fromUtf8(kInitialHint), ui.Panel1, "Label3", {8, 8, 329, 49}, true);
    ui.BitBtn1 = MakeButton(TBitBtnKind::OK, "OK", "Save changes and quit", client, "BitBtn1",
                            {448, 272, 75, 25});
    ui.BitBtn2 = MakeButton(TBitBtnKind::Cancel, "Cancel", "Quit without saving changes", client,
                            "BitBtn2", {528, 272, 75, 25});
    ui.BitBtn3 = MakeButton(TBitBtnKind::Retry, "&Defaults", "Windows default values", client,
                            "BitBtn3", {368, 272, 75, 25});
}

// Tab order runs through the containers in their order, and within each
// container in its own order.
void SetTabOrder(const TForm1Ui& ui) {
    QWidget* const order[] = {ui.CheckBox2,   ui.CheckBox1, ui.SpinEdit1, ui.CheckBox4,
                              ui.CheckBox5,   ui.CheckBox8, ui.CheckBox3, ui.SpinEdit2,
                              ui.RadioGroup1, ui.CheckBox6, ui.CheckBox7, ui.BitBtn1,
                              ui.BitBtn2,     ui.BitBtn3};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace

TForm1Ui SetupForm1(QMainWindow* window) {
    TForm1Ui ui{};
    window->setObjectName(QStringLiteral("Form1"));
    window->setWindowTitle(QStringLiteral("Quorbin"));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFont(ClassicFont(11));

    SetupMenu(window, ui);
    auto* client = new QWidget(window);
    window->setCentralWidget(client);
    SetupBootOptions(client, ui);
    SetupBootMenuOptions(client, ui);
    SetupSaveModeOptions(client, ui);
    SetupHintsAndButtons(client, ui);
    SetTabOrder(ui);

    const QSize clientSize = ClientSizeOfSizeable(kOuterSize, true);
    window->resize(clientSize.width(),
                   clientSize.height() + window->menuBar()->sizeHint().height());
    return ui;
}

} // namespace quorbin
