// quorbin.exe started on the scratch drive Q:, in a real window, driven from
// outside as a user drives it: by mouse moves, clicks and keys sent to its
// controls, which it handles through its own message loop.
#pragma once

#include "form1_layout.h"

#include <windows.h>

#include <optional>
#include <string>

namespace quorbin::test {

class TRunningEditor {
public:
    // Starts the program with `arguments` and waits for its main window.
    explicit TRunningEditor(const std::wstring& arguments = L"Q:\\");
    ~TRunningEditor(); // ends the program if it still runs
    TRunningEditor(const TRunningEditor&) = delete;
    TRunningEditor& operator=(const TRunningEditor&) = delete;

    HWND Window() const { return window_; }
    // Waits for the program's main window titled "Quorbin" once the first
    // window it showed (a file chooser) has done its work, and drives that.
    void FollowMainWindow();
    HWND Control(TForm1Control control) const;
    HWND RadioEntry(int entry) const;

    static std::string Text(HWND control);
    static bool Checked(HWND button);
    int VisibleEntries() const;
    int SelectedEntry() const; // -1: none

    // A click that returns once the program has handled it.
    void Click(HWND button) const;
    // A click that returns at once: the program may show a box in it.
    void ClickLater(HWND button) const;
    // The mouse pointer to the middle of the control, as the user moves it.
    void MoveMouseOver(HWND control) const;
    // One report of the mouse with the pointer at `where` (screen pixels),
    // be it where the pointer already is.
    void MouseMoveTo(POINT where) const;
    // The left mouse button pressed and released with the pointer at `where`
    // (screen pixels), as the user clicks; returns once the program has had
    // the time to handle it.
    void MouseClickAt(POINT where) const;
    // The middle of a window, in screen pixels.
    static POINT Middle(HWND window);
    // A key pressed and released where the program's keyboard focus is.
    void PressKey(WORD virtualKey) const;

    // The exit code once the program has ended within the time, else empty.
    std::optional<DWORD> WaitForExit(DWORD milliseconds = 15000);

    // A message box the program shows over its main window, else nullptr.
    HWND WaitForMessageBox(DWORD milliseconds = 10000) const;
    // Another window of the program, owned by its main window, with this
    // title; else nullptr.
    HWND WaitForOwnedWindow(const std::string& title, DWORD milliseconds = 10000) const;
    // The text a message box shows (not its title or buttons).
    static std::string MessageBoxText(HWND box);

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    bool ended_ = false;
};

} // namespace quorbin::test
