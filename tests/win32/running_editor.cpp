/*
 * Starts the program as a separate process and drives its window through messages, posted keys and
 * mouse input, reading the results back from its controls. The constructor creates the process and
 * polls until a window shows; the later calls work on that window and process. FollowMainWindow
 * swaps in another window when the first was only a chooser, so it must come before the controls
 * are looked up. WaitForExit notes that the process has ended, and the destructor then has nothing
 * to terminate.
 */
#include "running_editor.h"

#include "control_ids.h"
#include "win32_text.h"

#include <stdexcept>
#include <vector>

namespace quorbin::test {

namespace {

constexpr DWORD kPollMilliseconds = 50;

// Turns a Unix path such as /build/quorbin.exe into Z:\build\quorbin.exe.
std::wstring ProgramPath() {
    // The build's path of quorbin.exe; the Unix root is Wine's drive Z:.
    std::wstring path = L"Z:" + Widen(QUORBIN_EXE);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct TSearch {
    DWORD ProcessId;
    HWND Owner;
    std::wstring Title; // empty: any
    HWND Found;
};

// Returning TRUE lets EnumWindows go on to the next window; FALSE stops it at the first match.
BOOL CALLBACK FindWindowOf(HWND window, LPARAM lParam) {
    auto& search = *reinterpret_cast<TSearch*>(lParam);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    // An unowned window has a null owner, so a search with a null Owner passes over boxes that
    // belong to the main window.
    if (processId != search.ProcessId || !::IsWindowVisible(window) ||
        ::GetWindow(window, GW_OWNER) != search.Owner)
        return TRUE;
    wchar_t className[64] = L"";
    ::GetClassNameW(window, className, 64);
    // The system's class for dialog boxes; windows of other classes are passed over.
    if (std::wstring(className) != L"#32770")
        return TRUE;
    wchar_t title[256] = L"";
    ::GetWindowTextW(window, title, 256);
    if (!search.Title.empty() && search.Title != title)
        return TRUE;
    search.Found = window;
    return FALSE;
}

HWND WaitForWindow(DWORD processId, HWND owner, DWORD milliseconds,
                   const std::wstring& title = L"") {
    // 15000 milliseconds give 300 looks, 50 apart; zero gives none and returns nullptr.
    for (DWORD waited = 0; waited < milliseconds; waited += kPollMilliseconds) {
        TSearch search{processId, owner, title, nullptr};
        ::EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
        if (search.Found)
            return search.Found;
        ::Sleep(kPollMilliseconds);
    }
    return nullptr;
}

} // namespace

TRunningEditor::TRunningEditor(const std::wstring& arguments) {
    const std::wstring program = ProgramPath();
    // CreateProcessW may write into the command line, so it gets a modifiable string of its own.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process_))
        throw std::runtime_error("quorbin.exe could not be started");
    ::WaitForInputIdle(process_.hProcess, 15000);
    // No title is asked for, so a file chooser or an error box shown at startup is taken as well.
    window_ = WaitForWindow(process_.dwProcessId, nullptr, 15000);
    if (!window_)
        throw std::runtime_error("quorbin.exe showed no main window");
}

void TRunningEditor::FollowMainWindow() {
    // The title must match in full: a chooser titled "Quorbin: choose ..." is passed over.
    window_ = WaitForWindow(process_.dwProcessId, nullptr, 15000, L"Quorbin");
    if (!window_)
        throw std::runtime_error("quorbin.exe showed no main window");
}

TRunningEditor::~TRunningEditor() {
    if (!ended_ && ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.hProcess, 99);
        ::WaitForSingleObject(process_.hProcess, 5000);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
}

HWND TRunningEditor::Control(TForm1Control control) const {
    return ::GetDlgItem(window_, ControlIdOfRow(Row(control)));
}

HWND TRunningEditor::RadioEntry(int entry) const {
    return ::GetDlgItem(window_, RadioEntryId(entry));
}

// WM_GETTEXT reads a control of another process, which GetWindowTextW does not. Text beyond 1023
// characters is cut off.
std::string TRunningEditor::Text(HWND control) {
    wchar_t text[1024] = L"";
    ::SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return Narrow(text);
}

bool TRunningEditor::Checked(HWND button) {
    return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Counts from entry 0 and stops at the first one missing or hidden, so the visible entries must
// come first, without a gap.
int TRunningEditor::VisibleEntries() const {
    int count = 0;
    for (HWND entry; (entry = RadioEntry(count)) && ::IsWindowVisible(entry);)
        ++count;
    return count;
}

int TRunningEditor::SelectedEntry() const {
    for (int entry = 0; entry < VisibleEntries(); ++entry)
        if (Checked(RadioEntry(entry)))
            return entry;
    return -1;
}

void TRunningEditor::Click(HWND button) const {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

// Posted, because a sent click would hold this thread until the box it opens is closed, and the
// caller is the one to close it.
void TRunningEditor::ClickLater(HWND button) const {
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

POINT TRunningEditor::Middle(HWND window) {
    RECT place{};
    ::GetWindowRect(window, &place);
    return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

namespace {

// Mouse input with the pointer at `where`, in the 0 to 65535 range over the
// screen that absolute mouse input takes.
INPUT MouseInput(POINT where, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // On a screen 1024 pixels wide, x = 0 gives 0, 512 gives 32800 and the last pixel, 1023, gives
    // 65535.
    input.mi.dx = ::MulDiv(where.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = ::MulDiv(where.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

// Waits until the program has handled the input sent so far: the input
// reaches it through the display, so a message sent at once could overtake it.
void LetItHandle(HWND window) {
    ::Sleep(4 * kPollMilliseconds);
    // WM_NULL does nothing, but its answer shows that the window's thread is taking messages
    // again; a hung program costs 5 seconds at most.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
}

} // namespace

void TRunningEditor::MoveMouseOver(HWND control) const {
    const POINT middle = Middle(control);
    // Two moves, so that the pointer really moves even if it was there.
    for (int offset : {-2, 0}) {
        INPUT move = MouseInput({middle.x + offset, middle.y}, 0);
        ::SendInput(1, &move, sizeof move);
        ::Sleep(kPollMilliseconds);
    }
    LetItHandle(window_);
}

void TRunningEditor::MouseMoveTo(POINT where) const {
    INPUT move = MouseInput(where, 0);
    ::SendInput(1, &move, sizeof move);
    LetItHandle(window_);
}

void TRunningEditor::MouseClickAt(POINT where) const {
    // Sent in one call, so that no other input can come between press and release.
    INPUT click[] = {MouseInput(where, 0), MouseInput(where, MOUSEEVENTF_LEFTDOWN),
                     MouseInput(where, MOUSEEVENTF_LEFTUP)};
    ::SendInput(3, click, sizeof click[0]);
    LetItHandle(window_);
}

void TRunningEditor::PressKey(WORD virtualKey) const {
    // GetFocus sees only the caller's own thread, so the focus is asked of the program's. If that
    // yields none, the main window gets the key.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ::GetGUIThreadInfo(process_.dwThreadId, &thread);
    HWND focus = thread.hwndFocus ? thread.hwndFocus : window_;
    // The scan code sits above a repeat count of 1, and bits 30 and 31 mark a release: for scan
    // code 0x1C, 0x001C0001 down and 0xC01C0001 up. Posted keys pass through the program's message
    // loop, where a dialog's Enter and Esc are handled.
    const UINT scanCode = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    ::PostMessageW(focus, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
    ::PostMessageW(focus, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | (3u << 30));
}

std::optional<DWORD> TRunningEditor::WaitForExit(DWORD milliseconds) {
    if (::WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    // Set only after a real end: a wait that timed out can be repeated, and the destructor still
    // terminates the program.
    ended_ = true;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

HWND TRunningEditor::WaitForMessageBox(DWORD milliseconds) const {
    return WaitForWindow(process_.dwProcessId, window_, milliseconds);
}

HWND TRunningEditor::WaitForOwnedWindow(const std::string& title, DWORD milliseconds) const {
    return WaitForWindow(process_.dwProcessId, window_, milliseconds, Widen(title));
}

std::string TRunningEditor::MessageBoxText(HWND box) {
    // The message box's static text has this id, beside its icon and buttons.
    constexpr int kMessageTextId = 0xFFFF;
    return Text(::GetDlgItem(box, kMessageTextId));
}

} // namespace quorbin::test
