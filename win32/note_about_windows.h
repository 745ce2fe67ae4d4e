// The Note window and the About window: shown beside the main window, not
// modal, hidden again by their OK button (and the Note window's close box),
// made once and kept until the program ends.
#pragma once

#include "dialog_window.h"

namespace quorbin {

class TForm2Window : public TDialogWindow {
public:
    explicit TForm2Window(HWND owner);

private:
    INT_PTR Procedure(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class TAboutBoxWindow : public TDialogWindow {
public:
    explicit TAboutBoxWindow(HWND owner);

    // Centred on the screen when it was hidden, then in front with the focus
    // on OK.
    void ShowCentred();

private:
    INT_PTR Procedure(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace quorbin
