// A window made as a modeless dialog from an empty template, so that the
// dialog manager gives it what the platform's dialogs do: Enter for the
// default button, Esc for the cancel button, Tab and Shift+Tab through the
// tab stops, the arrow keys within a radio group, and the default button's
// frame on OK whenever no other button has the focus. Its controls come from
// the window's table; each kind of window has its own window procedure.
#pragma once

#include "window_controls.h"

#include <windows.h>

#include <memory>

namespace quorbin {

class TDialogWindow {
public:
    TDialogWindow(const TDialogWindow&) = delete;
    TDialogWindow& operator=(const TDialogWindow&) = delete;

    HWND Handle() const { return window_; }

    // The dialog manager's keys for this window; true when the message was
    // handled.
    bool DialogMessage(MSG& message) const;

    // Shows the window and brings it to the front.
    void ShowInFront();

protected:
    TDialogWindow(const TWindowLayout& layout, DWORD style, int radioEntries = 0);
    virtual ~TDialogWindow();

    // Makes the window; its procedure gets WM_INITDIALOG after the controls
    // are made and placed.
    void Create(HWND owner, HMENU menu = nullptr);

    // The window's own procedure: TRUE for a message it handled, FALSE to
    // leave it to the dialog manager.
    virtual INT_PTR Procedure(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // What every window of the program handles alike: owner-drawn controls
    // and a change of the screen's resolution. TRUE when handled.
    INT_PTR CommonProcedure(UINT message, WPARAM wParam, LPARAM lParam);

    TWindowControls& Controls() { return *controls_; }
    const TWindowLayout& Layout() const { return layout_; }
    // The row of the table whose button has this kind of glyph, or -1.
    int ButtonRow(TBitBtnKind kind) const;

    // Sets the result of a WM_NOTIFY or similar message.
    void SetResult(LRESULT result) const;

    // Puts the program's icon, drawn for the window's resolution, into its
    // title bar and task button; for the windows with a system menu.
    void ShowProgramIcon();

private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    // Client size and control places for the window's resolution.
    void FitTo(UINT dpi);

    const TWindowLayout& layout_;
    DWORD style_;
    int radioEntries_;
    HWND window_ = nullptr;
    std::unique_ptr<TWindowControls> controls_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// The box that shows an error: the text under the title, the stop icon and
// one OK button, owned by `owner`.
void ShowErrorBox(HWND owner, const std::string& title, const std::string& text);

} // namespace quorbin
