// Qt's start, for a display that cannot be opened: Qt itself would abort the
// program with a hint to reinstall it; here the program ends with a line
// that says what is wrong, and an exit status of its own.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace quorbin {

// Makes the QApplication. When Qt can open no display, writes
// "quorbin: <failureLine>" on standard error (nothing when the line is
// empty) and ends the process with `failureStatus`; the messages Qt gave on
// the way are dropped then, and passed on when the start succeeds. `argc`
// must outlive the application, as Qt keeps a reference to it.
std::unique_ptr<QApplication> StartQt(int& argc, char** argv, std::string failureLine,
                                      int failureStatus);

} // namespace quorbin
