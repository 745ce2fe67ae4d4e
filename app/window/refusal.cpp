#include "refusal.h"
#include "exit_status.h"

#include "classic_look.h"
#include "display.h"
#include "error_box.h"
#include "form1_logic.h"
#include "qt_start.h"
#include "standard_streams.h"
#include "window_module.h"

#include <QApplication>

namespace quorbin {

namespace {

// The error box of the windows, in their look even when no window was made.
void ShowRefusal(const std::string& line) {
    ApplyClassicLook();
    ShowErrorBox(QString::fromLatin1(kApplicationTitle), QString::fromStdString(line));
}

} // namespace

void ReportRefusal(const std::string& line, char* programName) {
    StandardError() << "quorbin: " << line << "\n" << std::flush;
    if (QApplication::instance()) {
        ShowRefusal(line);
    } else if (DisplayNamed()) {
        // A program started from a terminal without X or Wayland must not
        // abort trying to open a box: the line above has said it all.
        int argc = 1;
        char* argv[] = {programName, nullptr};
        const std::unique_ptr<QApplication> qt = StartQt(argc, argv, {}, kExitNoDrive);
        ShowRefusal(line);
    }
}

} // namespace quorbin
