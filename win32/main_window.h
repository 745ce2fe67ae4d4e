// The main window on the Windows API: it makes its controls and menu, passes
// the user's events to the shared logic of the window and shows what that
// logic says.
#pragma once

#include "dialog_window.h"
#include "form1_logic.h"

#include <functional>

namespace quorbin {

class TBootStore;

class TForm1Window : public TDialogWindow, private TForm1View {
public:
    // Makes the window and fills it from the system file (FormCreate).
    explicit TForm1Window(const TBootStore& store);

    // What the Note and About entries of the menu open.
    void SetNoteAndAbout(std::function<void()> showNote, std::function<void()> showAbout);

    // A mouse move seen by the message loop, over this window's controls or
    // anywhere else; `where` in screen pixels.
    void MouseMoved(HWND target, POINT where);

    const TForm1Logic& Logic() const { return logic_; }

private:
    INT_PTR Procedure(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Command(int id, int notification);
    INT_PTR Notify(const NMHDR& header);

    void ShowChecked(TForm1Control checkBox, bool checked) override;
    void ShowSpinEditText(TForm1Control spinEdit, const std::string& text) override;
    void ShowMenuDefault(const std::vector<std::string>& entries, int selected) override;
    void ShowHint(const std::string& text) override;
    void ShowNote() override;
    void ShowAbout() override;
    void Close() override;
    void ShowError(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;

    HWND Control(TForm1Control control) { return Controls()[Row(control)]; }

    TForm1Logic logic_;
    std::function<void()> showNote_;
    std::function<void()> showAbout_;
};

} // namespace quorbin
