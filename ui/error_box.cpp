#include "error_box.h"

#include <QMessageBox>

namespace quorbin {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& message,
                                          QWidget* parent) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, title, message + QLatin1Char('.'),
                                         QMessageBox::Ok, parent);
}

void ShowErrorBox(const QString& title, const QString& message) {
    MakeErrorBox(title, message)->exec();
}

TActionGuard::TActionGuard(QString title, TErrorReporter reporter)
    : title_(std::move(title)), reporter_(std::move(reporter)) {}

void TActionGuard::Run(const std::function<void()>& action) const {
    try {
        action();
    } catch (const std::exception& error) {
        reporter_(title_, QString::fromStdString(error.what()));
    }
}

} // namespace quorbin
