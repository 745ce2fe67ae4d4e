// The main window: the boot settings of the system file, the hint panel,
// the buttons that save, quit and put back the Windows defaults, and the
// menu that opens the Note and About windows.
#pragma once

#include "main_window_layout.h"
#include "option_controls.h"

#include <QMainWindow>

namespace quorbin {

class TActionGuard;
class TBootStore;
class TMenuDefaultChoice;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Fills the window from the system file (FormCreate) before it returns.
    TForm1(const TBootStore& store, const TActionGuard& guard, QWidget* parent = nullptr);

    const TForm1Ui& Ui() const { return ui_; }

    void FormCreate();
    void CheckBox6Click();
    void CheckBox8Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Note1Click();
    void About1Click();

signals:
    void NoteRequested();
    void AboutRequested();
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectActions(const TActionGuard& guard);

    const TBootStore& store_;
    TForm1Ui ui_;
    TMenuDefaultChoice* menuDefault_;
    TOptionControls controls_;
};

} // namespace quorbin
