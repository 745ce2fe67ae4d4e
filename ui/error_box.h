// The box that shows an error that ended a user's action: its text under the
// program's title, with the stop icon and one OK button.
#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace quorbin {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text,
                                          QWidget* parent = nullptr);

// Shows the box and waits until the user closes it.
void ShowErrorBox(const QString& title, const QString& text);

} // namespace quorbin
