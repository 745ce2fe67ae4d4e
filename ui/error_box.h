// How the program shows an error that ended a user's action: a message box
// with the error's text and a full stop, under the program's title, with the
// stop icon and one OK button.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace quorbin {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& message,
                                          QWidget* parent = nullptr);

// Shows the error of a failed action; the tests put in one that only records.
using TErrorReporter = std::function<void(const QString& title, const QString& message)>;

void ShowErrorBox(const QString& title, const QString& message);

// The one place where errors of actions are caught. Qt does not carry an
// exception through its event loop, so every action connected to a control
// runs through Run(): an error abandons the rest of the action, is reported,
// and the program carries on with its windows as they were.
class TActionGuard {
public:
    TActionGuard(QString title, TErrorReporter reporter);

    void Run(const std::function<void()>& action) const;

    // An action to connect to a signal.
    template <typename Action> auto Guarded(Action action) const {
        return [this, action] { Run(action); };
    }

    void SetReporter(TErrorReporter reporter) { reporter_ = std::move(reporter); }

private:
    QString title_;
    TErrorReporter reporter_;
};

} // namespace quorbin
