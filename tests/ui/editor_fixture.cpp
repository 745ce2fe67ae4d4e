/*
 * Queues a step as the first event of the application's loop and runs the loop; a watchdog ends a
 * hung loop with code 99, which fails the test.
 */
#include "editor_fixture.h"

#include <QApplication>
#include <QTimer>

namespace quorbin::test {

int TEditorTest::RunWith(const std::function<void()>& step) {
    constexpr int kLoopHung = 99;
    QTimer::singleShot(0, step);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(kLoopHung); });
    watchdog.start(10000);
    const int result = app_->Run();
    EXPECT_NE(result, kLoopHung) << "the loop did not end";
    return result;
}

} // namespace quorbin::test
