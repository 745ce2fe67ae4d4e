/*
 * Turns a layout table into a live dialog window and routes its messages. Create hands the object
 * to DialogProcedure through WM_INITDIALOG, which ties window and object together, makes the
 * controls and sizes the frame. From then on a message goes first to CommonProcedure and, if not
 * handled there, to the derived class's Procedure. window_ is set only from WM_INITDIALOG until
 * WM_NCDESTROY.
 */
#include "dialog_window.h"

#include "drawings.h"
#include "form1_logic.h"
#include "painter.h"
#include "win32_text.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorbin {

namespace {

// An in-memory dialog template with no controls and no font of its own: the
// controls are made from the window's table and get their fonts from it.
std::vector<WORD> EmptyTemplate(DWORD style, const std::wstring& caption) {
    // DLGTEMPLATE takes 18 bytes, so this makes nine zero words, which also sets the control count
    // to 0. `header` points into the vector and is used up before the first push_back, which may
    // move the storage.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = style;
    words.push_back(0); // no menu here: it is set after creation
    words.push_back(0); // the predefined dialog class
    // The caption runs up to the zero word pushed after it, and the template ends there. `style`
    // must therefore not hold DS_SETFONT, which would make the dialog manager read font data next.
    words.insert(words.end(), caption.begin(), caption.end());
    words.push_back(0);
    return words;
}

// What WM_INITDIALOG brings: the object the procedure belongs to from then
// on, and the menu, which must be there before the window is sized.
struct TStart {
    TDialogWindow* Window;
    HMENU Menu;
};

} // namespace

TDialogWindow::TDialogWindow(const TWindowLayout& layout, DWORD style, int radioEntries)
    : layout_(layout), style_(style), radioEntries_(radioEntries) {}

TDialogWindow::~TDialogWindow() {
    if (window_)
        ::DestroyWindow(window_);
    // After the window: it shows them until it is gone.
    for (HICON icon : {bigIcon_, smallIcon_})
        if (icon)
            ::DestroyIcon(icon);
}

void TDialogWindow::Create(HWND owner, HMENU menu) {
    const std::vector<WORD> empty = EmptyTemplate(style_, Widen(layout_.Caption));
    // A local is enough: WM_INITDIALOG, which reads it, is sent before CreateDialogIndirectParamW
    // returns.
    TStart start{this, menu};
    HWND made = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(empty.data()), owner,
        DialogProcedure, reinterpret_cast<LPARAM>(&start));
    if (!made)
        throw std::runtime_error(std::string("the window ") + layout_.Name + " could not be made");
}

INT_PTR CALLBACK TDialogWindow::DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    // Still null for messages that come before WM_INITDIALOG; those are left to the dialog manager
    // below.
    auto* self = reinterpret_cast<TDialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
    // The system calls this procedure, and an exception must not unwind through the system's
    // frames, so it is caught at this boundary.
    try {
        if (message == WM_INITDIALOG) {
            const auto* start = reinterpret_cast<const TStart*>(lParam);
            self = start->Window;
            ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            // Stored here and not from the result of Create, because FitTo and the derived class's
            // WM_INITDIALOG handler need the handle while the creating call is still running.
            self->window_ = window;
            if (start->Menu)
                ::SetMenu(window, start->Menu);
            self->controls_ =
                std::make_unique<TWindowControls>(window, self->layout_, self->radioEntries_);
            self->FitTo(DpiOf(window));
        }
        if (!self)
            return FALSE;
        // With the handle cleared, the destructor does not destroy the window a second time and
        // DialogMessage answers false.
        if (message == WM_NCDESTROY)
            self->window_ = nullptr; // the last message the window gets
        if (self->CommonProcedure(message, wParam, lParam))
            return TRUE;
        return self->Procedure(message, wParam, lParam);
    } catch (const std::exception& error) {
        // An error that ends an action: shown, and the program carries on
        // with its windows as they were.
        ShowErrorBox(window, kApplicationTitle, ErrorBoxText(error.what()));
        return TRUE;
    }
}

INT_PTR TDialogWindow::CommonProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM:
        if (controls_ && controls_->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
            // Returning TRUE only says that the message was handled; the value its sender gets is
            // taken from DWLP_MSGRESULT.
            SetResult(TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_DPICHANGED: {
        // The size is worked out anew from the table at the new resolution, for example 144 for
        // 150 percent; only the corner of the suggested rectangle is used.
        FitTo(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void TDialogWindow::FitTo(UINT dpi) {
    controls_->Place(TScale{dpi});
    const TSize client = controls_->ClientSize();
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    // The client area starts at 0,0, so left and top come out negative and the size is a
    // difference: a 400 by 300 client with 8 pixel borders and 31 pixels on top gives -8, -31,
    // 408, 308, thus 416 by 339. The menu must already be set, or its bar would take its height
    // from the client area.
    const RECT outer = OuterRectFor(SIZE{client.Width, client.Height}, style_, exStyle,
                                    ::GetMenu(window_) != nullptr, dpi);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TDialogWindow::DialogMessage(MSG& message) const {
    return window_ && ::IsDialogMessageW(window_, &message);
}

void TDialogWindow::ShowInFront() {
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::BringWindowToTop(window_);
}

int TDialogWindow::ButtonRow(TBitBtnKind kind) const {
    // The first matching row wins if two buttons share a glyph.
    for (std::size_t row = 0; row < layout_.Controls.size(); ++row)
        if (layout_.Controls[row].Kind == TControlKind::BitBtn &&
            layout_.Controls[row].Glyph == kind)
            return static_cast<int>(row);
    return -1;
}

void TDialogWindow::SetResult(LRESULT result) const {
    ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
}

void TDialogWindow::ShowProgramIcon() {
    const TScale scale{DpiOf(window_)};
    HICON big = IconOfDrawing(ProgramIconDrawing(), scale(kProgramIconSize));
    HICON small = IconOfDrawing(ProgramIconDrawing(), scale(kProgramIconSize / 2));
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The old icons go only after the window has been given the new ones, since it shows them
    // until then. On the first call both old handles are null.
    for (HICON old : {std::exchange(bigIcon_, big), std::exchange(smallIcon_, small)})
        if (old)
            ::DestroyIcon(old);
}

void ShowErrorBox(HWND owner, const std::string& title, const std::string& text) {
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONSTOP);
}

} // namespace quorbin
