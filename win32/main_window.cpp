/*
 * Stands between the main window's controls and logic_. Notifications come in through Procedure,
 * are matched to a menu entry, radio entry or table row by Command and Notify, and reach logic_ as
 * calls about that control. The Show methods, Close and AskYesNo act on the window in the other
 * direction. Control ids, table rows and TForm1Control values are converted into one another by
 * plain arithmetic and casts, so their orders must agree.
 */
#include "main_window.h"

#include "boot_store.h"
#include "control_ids.h"
#include "menu_default_list.h"
#include "spin_edit_rules.h"
#include "win32_text.h"

#include <commctrl.h>

namespace quorbin {

namespace {

// Title bar with the system menu and close box only; a resizable frame.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_3DLOOK;

// A parent's row must come before the rows of its entries, because submenus[i] is filled only when
// row i is reached. An entry's id comes from its row, so row 5 gets 2005, which Command turns back
// into 5. Once set on the window, the bar and its submenus are destroyed along with it.
HMENU MakeMenu() {
    HMENU bar = ::CreateMenu();
    std::vector<HMENU> submenus(Form1Menu().size(), nullptr);
    for (std::size_t i = 0; i < Form1Menu().size(); ++i) {
        const TMenuEntry& entry = Form1Menu()[i];
        HMENU parent =
            entry.Parent == kInWindow ? bar : submenus[static_cast<std::size_t>(entry.Parent)];
        const std::wstring caption = Widen(entry.Caption);
        if (entry.Command == TMenuCommand::OpenSubmenu) {
            submenus[i] = ::CreatePopupMenu();
            ::AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(submenus[i]),
                          caption.c_str());
        } else {
            ::AppendMenuW(parent, MF_STRING, MenuEntryId(static_cast<int>(i)), caption.c_str());
        }
    }
    return bar;
}

// The extra character is room for the terminating zero, and the second resize cuts the text to
// what was really copied: "30" has length 2, is read into 3 characters and ends up as 2.
std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

TForm1Window::TForm1Window(const TBootStore& store)
    : TDialogWindow(Form1Layout(), kStyle,
                    static_cast<int>(TMenuDefaultList::MenuDefaultEntries(true).size())),
      logic_(store, *this) {
    // WM_INITDIALOG arrives during this call and runs FormCreate, so logic_ must be built by now.
    // In the constructor's body the virtual Procedure already resolves to this class.
    Create(nullptr, MakeMenu());
}

void TForm1Window::SetNoteAndAbout(std::function<void()> showNote,
                                   std::function<void()> showAbout) {
    showNote_ = std::move(showNote);
    showAbout_ = std::move(showAbout);
}

INT_PTR TForm1Window::Procedure(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The controls exist and are placed by now, so FormCreate can fill them. DM_SETDEFID makes
    // BitBtn1 the button that Enter presses.
    case WM_INITDIALOG: {
        ShowProgramIcon();
        ::SendMessageW(Handle(), DM_SETDEFID, Controls().ControlId(Row(TForm1Control::BitBtn1)), 0);
        logic_.FormCreate();
        return TRUE; // the first tab stop gets the focus
    }
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    // Handling the message does not destroy the window by itself; that takes a call of Close.
    case WM_CLOSE: // the close box and the system menu
        logic_.BitBtn2Click();
        return TRUE;
    // Ends the message loop, and with it the program, with exit code 0.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

void TForm1Window::Command(int id, int notification) {
    // Enter without a default button and Esc, from the dialog manager.
    if (id == IDOK || id == IDCANCEL) {
        const int row = ButtonRow(id == IDOK ? TBitBtnKind::OK : TBitBtnKind::Cancel);
        logic_.ButtonClicked(static_cast<TForm1Control>(row));
        return;
    }
    // An id below the menu range wraps to a huge number here, as 105 - 2000 does, and is refused
    // by the tests; 2003 gives entry 3.
    if (const std::size_t entry = static_cast<std::size_t>(id - kFirstMenuEntryId);
        id >= kFirstMenuEntryId && entry < Form1Menu().size()) {
        logic_.MenuChosen(Form1Menu()[entry].Command);
        return;
    }
    if (const int entry = Controls().RadioEntryOfId(id); entry >= 0) {
        if (notification == BN_CLICKED)
            logic_.MenuDefaultClicked(entry);
        return;
    }
    const int row = Controls().RowOfId(id);
    if (row < 0)
        return;
    // The cast holds only while the values of TForm1Control follow the rows of Form1Layout.
    const auto control = static_cast<TForm1Control>(row);
    HWND window = Controls()[row];
    // Notification codes are numbered per control class, so the kind must be known first: 0 is
    // BN_CLICKED from a button but STN_CLICKED from a static text.
    switch (Form1Layout().Controls[static_cast<std::size_t>(row)].Kind) {
    case TControlKind::CheckBox:
        if (notification == BN_CLICKED)
            logic_.CheckBoxChanged(control,
                                   ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case TControlKind::SpinEdit:
        if (notification == EN_CHANGE)
            logic_.SpinEditTextChanged(control, Narrow(TextOf(window)));
        break;
    case TControlKind::BitBtn:
        if (notification == BN_CLICKED)
            logic_.ButtonClicked(control);
        break;
    default:
        break;
    }
}

INT_PTR TForm1Window::Notify(const NMHDR& header) {
    if (header.code != UDN_DELTAPOS)
        return FALSE;
    // The sender is the pair of arrow buttons, and the row found for it is that of the edit field
    // it belongs to.
    const int row = Controls().RowOfWindow(header.hwndFrom);
    if (row < 0)
        return FALSE;
    // Valid only after the check of the code above: for UDN_DELTAPOS the header is the first
    // member of an NMUPDOWN.
    const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
    HWND edit = Controls()[row];
    const std::string stepped = SteppedSpinEditText(Narrow(TextOf(edit)), change.iDelta);
    ::SetWindowTextW(edit, Widen(stepped).c_str()); // EN_CHANGE tells the logic
    SetResult(TRUE); // the text is the value: the buttons keep no position of their own
    return TRUE;
}

// The message loop passes on the moves over every window of the thread; those that belong to no
// row here are dropped.
void TForm1Window::MouseMoved(HWND target, POINT where) {
    if (const int row = Controls().RowOfWindow(target); row >= 0)
        logic_.MouseMove(static_cast<TForm1Control>(row), {where.x, where.y});
}

// BM_SETCHECK sends no BN_CLICKED, so this does not come back as CheckBoxChanged.
void TForm1Window::ShowChecked(TForm1Control checkBox, bool checked) {
    ::SendMessageW(Control(checkBox), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Unlike a check box, an edit field reports a text set by the program: EN_CHANGE calls
// SpinEditTextChanged before this returns.
void TForm1Window::ShowSpinEditText(TForm1Control spinEdit, const std::string& text) {
    ::SetWindowTextW(Control(spinEdit), Widen(text).c_str());
}

void TForm1Window::ShowMenuDefault(const std::vector<std::string>& entries, int selected) {
    std::vector<std::wstring> texts;
    for (const std::string& entry : entries)
        texts.push_back(Widen(entry));
    Controls().ShowRadioEntries(texts, selected);
}

void TForm1Window::ShowHint(const std::string& text) {
    ::SetWindowTextW(Control(TForm1Control::Label3), Widen(text).c_str());
}

// Does nothing until SetNoteAndAbout has been called.
void TForm1Window::ShowNote() {
    if (showNote_)
        showNote_();
}

void TForm1Window::ShowAbout() {
    if (showAbout_)
        showAbout_();
}

// WM_DESTROY and WM_NCDESTROY are handled inside this call, so Handle() is null when it returns,
// while the object itself lives on.
void TForm1Window::Close() {
    ::DestroyWindow(Handle());
}

void TForm1Window::ShowError(const std::string& title, const std::string& text) {
    ShowErrorBox(Handle(), title, text);
}

// No is the default button, so a hasty Enter declines; a box that could not be shown also counts
// as No.
bool TForm1Window::AskYesNo(const std::string& title, const std::string& text) {
    return ::MessageBoxW(Handle(), Widen(text).c_str(), Widen(title).c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

} // namespace quorbin
