/*
 * Creates the two secondary dialogs from their layouts and answers their messages. Each
 * constructor creates its window at once, and WM_INITDIALOG prepares it. From there OK, Enter, Esc
 * and WM_CLOSE end in SW_HIDE and not in destruction, so the same handle can be shown again later.
 */
#include "note_about_windows.h"

#include "note_about_layout.h"

namespace quorbin {

namespace {

// Resizable, with the standard title-bar buttons.
constexpr DWORD kNoteStyle = WS_OVERLAPPEDWINDOW | DS_3DLOOK;
// A dialog frame of fixed size with no buttons in its title bar.
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK;

// The OK button and the dialog manager's own OK and Cancel (Enter, Esc,
// and the close box) all hide the window.
bool IsHidingCommand(WPARAM wParam, int okId) {
    const int id = LOWORD(wParam);
    return id == okId || id == IDOK || id == IDCANCEL;
}

} // namespace

TForm2Window::TForm2Window(HWND owner) : TDialogWindow(Form2Layout(), kNoteStyle) {
    Create(owner);
}

INT_PTR TForm2Window::Procedure(UINT message, WPARAM wParam, LPARAM) {
    // The id follows from the button's row in the layout, so DM_SETDEFID below has to tell the
    // dialog manager that Enter means this button.
    const int okId = Controls().ControlId(Row(TForm2Control::BitBtn1));
    switch (message) {
    case WM_INITDIALOG: {
        ::SendMessageW(Handle(), DM_SETDEFID, okId, 0);
        ShowProgramIcon();
        const TScale scale{DpiOf(Handle())};
        ::SetWindowPos(Handle(), nullptr, scale(Layout().Left), scale(Layout().Top), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_COMMAND:
        if (IsHidingCommand(wParam, okId))
            ::ShowWindow(Handle(), SW_HIDE);
        return TRUE;
    case WM_CLOSE:
        ::ShowWindow(Handle(), SW_HIDE);
        return TRUE;
    default:
        return FALSE;
    }
}

TAboutBoxWindow::TAboutBoxWindow(HWND owner) : TDialogWindow(AboutBoxLayout(), kAboutStyle) {
    Create(owner);
}

void TAboutBoxWindow::ShowCentred() {
    // Only a hidden window is centred; one already on screen stays where the user has moved it.
    if (!::IsWindowVisible(Handle()))
        CentreFrameOn(Handle(), PrimaryWorkArea());
    // WM_NEXTDLGCTL with TRUE takes the button's handle and, unlike a bare SetFocus, keeps the
    // dialog manager's default button in step with the focus.
    ShowInFront();
    ::SendMessageW(Handle(), WM_NEXTDLGCTL,
                   reinterpret_cast<WPARAM>(Controls()[Row(TAboutBoxControl::OKButton)]), TRUE);
}

INT_PTR TAboutBoxWindow::Procedure(UINT message, WPARAM wParam, LPARAM) {
    const int okId = Controls().ControlId(Row(TAboutBoxControl::OKButton));
    switch (message) {
    case WM_INITDIALOG:
        ::SendMessageW(Handle(), DM_SETDEFID, okId, 0);
        return TRUE;
    case WM_COMMAND:
        if (IsHidingCommand(wParam, okId))
            ::ShowWindow(Handle(), SW_HIDE);
        return TRUE;
    case WM_CLOSE:
        ::ShowWindow(Handle(), SW_HIDE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace quorbin
