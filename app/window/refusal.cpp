#include "refusal.h"

#include "standard_streams.h"

#include <QApplication>
#include <QMessageBox>

namespace quorbin {

namespace {

void ShowRefusal(const std::string& line) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorbin"), QString::fromStdString(line));
}

// Whether a window could be shown: a program started from a terminal
// without X or Wayland must not abort trying to open one.
bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

void ReportRefusal(const std::string& line, char* programName) {
    StandardError() << "quorbin: " << line << "\n" << std::flush;
    if (QApplication::instance()) {
        ShowRefusal(line);
    } else if (HasDisplay()) {
        int argc = 1;
        char* argv[] = {programName, nullptr};
        QApplication qt(argc, argv);
        ShowRefusal(line);
    }
}

} // namespace quorbin
