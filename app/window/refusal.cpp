#include "refusal.h"
#include "exit_status.h"

#include "display.h"
#include "qt_start.h"
#include "standard_streams.h"
#include "window_module.h"

#include <QApplication>
#include <QMessageBox>

namespace quorbin {

namespace {

void ShowRefusal(const std::string& line) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorbin"), QString::fromStdString(line));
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
