// The Windows program: the three windows made once in a fixed order (the
// main window first, which reads the system file, then About, then Note),
// and the message loop, which runs until the main window closes.
#pragma once

#include "boot_store.h"
#include "main_window.h"
#include "note_about_windows.h"
#include "painter.h"

#include <memory>
#include <optional>
#include <string>

namespace quorbin {

class TApplication {
public:
    // `store` is the system file of a drive folder or of a disk image's boot
    // volume, whose image stays locked for as long as the program runs.
    explicit TApplication(TBootStore store);

    // Shows the main window in the middle of the screen's work area and runs
    // the loop; returns the exit code.
    int Run();
    // Why the drive may not be edited now, when the main window found so at
    // its start: the window is then not to be shown.
    const std::optional<std::string>& StartRefusal() const;

private:
    TGdiPlus gdiPlus_;
    TBootStore store_;
    std::unique_ptr<TForm1Window> form1_;
    std::unique_ptr<TAboutBoxWindow> aboutBox_;
    std::unique_ptr<TForm2Window> form2_;
};

} // namespace quorbin
