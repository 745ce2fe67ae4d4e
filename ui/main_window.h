// The main window on Qt: it makes its controls, passes the user's events to
// the shared logic of the window and shows what that logic says.
#pragma once

#include "form1_logic.h"
#include "main_window_layout.h"

#include <QWidget>

namespace quorbin {

class TBootStore;

class TForm1 : public QWidget, private TForm1View {
    Q_OBJECT
public:
    // Fills the window from the system file (FormCreate) before it returns.
    explicit TForm1(const TBootStore& store, QWidget* parent = nullptr);

    const TForm1Ui& Ui() const { return ui_; }
    const TForm1Logic& Logic() const { return logic_; }

signals:
    void NoteRequested();
    void AboutRequested();
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ConnectEvents();

    void ShowChecked(TForm1Control checkBox, bool checked) override;
    void ShowSpinEditText(TForm1Control spinEdit, const std::string& text) override;
    void ShowMenuDefault(const std::vector<std::string>& entries, int selected) override;
    void ShowHint(const std::string& text) override;
    void ShowNote() override;
    void ShowAbout() override;
    void Close() override;
    void ShowError(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;

    TForm1Ui ui_;
    TForm1Logic logic_;
};

} // namespace quorbin
