#include "qt_start.h"

#include "standard_streams.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorbin {

namespace {

// A message Qt gave while it started, held until the start is known to work.
struct THeldMessage {
    QtMsgType Type;
    // The context's texts are Qt's static strings or literals of its code.
    const char* File;
    int Line;
    const char* Function;
    const char* Category;
    QString Text;
};

// The one start under way: Qt's handler is a plain function.
struct TStart {
    std::string FailureLine;
    int FailureStatus;
    std::vector<THeldMessage> Held;
};
TStart* current = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        current->Held.push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // The only fatal message of Qt's start is the one for a platform that
    // could not be started; what Qt said before it names its plugins, not
    // what the user can do, and the line below says that.
    if (!current->FailureLine.empty())
        StandardError() << "quorbin: " << current->FailureLine << "\n";
    StandardError().flush();
    std::fflush(nullptr);
    // Returning would let Qt abort; Qt is half made, so nothing of it is
    // torn down on the way out.
    std::_Exit(current->FailureStatus);
}

} // namespace

std::unique_ptr<QApplication> StartQt(int& argc, char** argv, std::string failureLine,
                                      int failureStatus) {
    TStart start{std::move(failureLine), failureStatus, {}};
    current = &start;
    const QtMessageHandler previous = qInstallMessageHandler(OnQtMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    current = nullptr;
    for (const THeldMessage& message : start.Held)
        previous(message.Type,
                 QMessageLogContext(message.File, message.Line, message.Function, message.Category),
                 message.Text);
    return application;
}

} // namespace quorbin
