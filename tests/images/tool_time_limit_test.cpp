// A helper program that hangs costs the editor its time limit and no more:
// the program is killed and reaped, and the failure says that it did not
// finish in time. The hung programs are a stand-in built by the tests, and
// QEMU's daemon stopped in its tracks.

#include "disk_images.h"
#include "qemu_view.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Ample for a kill and a reap on a busy machine, and far below the hang.
constexpr auto kSlack = 5s;

// Whether the process has ended: gone, or dead and waiting for its parent
// (init, for a helper whose parent was killed) to reap it.
bool Ended(pid_t pid) {
    const auto deadline = TClock::now() + kSlack;
    while (TClock::now() < deadline) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Whether this process still has a child, running or unreaped. Each test
// runs in a process of its own under CTest, so any child is the test's own.
bool HasChildren() {
    return !(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

std::vector<pid_t> Pids(const std::string& text) {
    std::istringstream in(text);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

struct THang {
    const char* Name;
    std::vector<std::string> Arguments;
    std::size_t Processes; // the tool, and a helper in its group
    friend void PrintTo(const THang& hang, std::ostream* out) { *out << hang.Name; }
};

class HungTool : public ::testing::TestWithParam<THang> {};

TEST_P(HungTool, IsKilledAtItsTimeLimitAndReaped) {
    const auto limit = 300ms;
    const auto started = TClock::now();
    const TToolResult result = RunTool(QUORBIN_HUNG_TOOL, GetParam().Arguments, {}, 4096, limit);
    const auto took = TClock::now() - started;

    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, -1);
    EXPECT_GE(took, limit);
    EXPECT_LT(took, limit + kSlack);
    // What it wrote before it hung is kept: its process ids.
    const std::vector<pid_t> pids = Pids(result.Output);
    ASSERT_EQ(pids.size(), GetParam().Processes) << result.Output;
    for (pid_t pid : pids)
        EXPECT_TRUE(Ended(pid)) << pid;
    EXPECT_FALSE(HasChildren());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HungTool,
    ::testing::Values(THang{"Hangs", {}, 1}, THang{"HangsWithItsOutputClosed", {"--closed"}, 1},
                      THang{"HangsWithAHelperInAGroupOfItsOwn", {"--group"}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ToolTimeLimit, AToolThatEndsInTimeIsNotCut) {
    const TToolResult result = RunTool("/bin/sh", {"-c", "echo done; exit 3"}, {}, 4096, 10s);
    EXPECT_TRUE(result.Started);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(result.Output, "done\n");
}

TEST(ToolTimeLimit, TheMessageNamesTheToolAndTheLimit) {
    EXPECT_EQ(ToolTimedOut("mtools' mcopy", 30s).message(),
              "mtools' mcopy did not finish within 30 seconds");
    EXPECT_EQ(ToolTimedOut("mtools' mdir", 1s).message(),
              "mtools' mdir did not finish within 1 second");
    EXPECT_EQ(DidNotFinishText("x", 250ms), "x did not finish within 250 milliseconds");
    // Two texts stay two errors.
    EXPECT_NE(ToolTimedOut("mtools' mcopy", 30s), ToolTimedOut("mtools' mdir", 30s));
}

pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), noEnvironment), 0);
    return pid;
}

TEST(EndChild, AChildThatEndsWhenAskedIsNotKilled) {
    const pid_t pid = Spawn({"/bin/sleep", "60"});
    const auto started = TClock::now();
    EXPECT_TRUE(EndChild(pid, 10s));
    EXPECT_LT(TClock::now() - started, kSlack);
    EXPECT_FALSE(HasChildren());
}

TEST(EndChild, AChildThatIgnoresTheRequestIsKilledAfterItsGrace) {
    const pid_t pid = Spawn({QUORBIN_HUNG_TOOL});
    std::this_thread::sleep_for(100ms); // time to ignore SIGTERM before it comes
    const auto started = TClock::now();
    EXPECT_FALSE(EndChild(pid, 300ms));
    const auto took = TClock::now() - started;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 300ms + kSlack);
    EXPECT_FALSE(HasChildren());
}

// What a folder holds, for a failure to show.
std::string Listing(const fs::path& folder) {
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        listing += entry.path().string() + "\n";
    return listing;
}

class QemuViewTimeLimit : public ::testing::Test {
protected:
    // From here on, the view makes its folder where the test can look at it.
    void WatchTemporaryFolder() {
        if (const char* old = std::getenv("TMPDIR"))
            oldTemporary_ = old;
        ::setenv("TMPDIR", temporary_.Path().c_str(), 1);
        watching_ = true;
    }
    void TearDown() override {
        if (!watching_)
            return;
        if (oldTemporary_)
            ::setenv("TMPDIR", oldTemporary_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    test::TScratchFolder temporary_;
    test::TScratchFolder scratch_;
    std::optional<std::string> oldTemporary_;
    bool watching_ = false;
};

TEST_F(QemuViewTimeLimit, ADaemonThatNeverOpensTheImageIsKilledAndSaysSo) {
    const fs::path image = scratch_ / "win98.vhdx";
    test::WriteBytes(image, "vhdxfile");
    WatchTemporaryFolder();
    const auto started = TClock::now();
    auto view = TQemuView::Start(image.string(), "'win98.vhdx'", TImageFormat::Vhdx,
                                 TImageAccess::ReadWrite, {300ms, 300ms}, QUORBIN_HUNG_TOOL);
    const auto took = TClock::now() - started;

    ASSERT_TRUE(std::holds_alternative<std::string>(view));
    EXPECT_EQ(std::get<std::string>(view),
              "'win98.vhdx' is a VHDX image, which is opened through QEMU: "
              "qemu-storage-daemon did not open it within 300 milliseconds");
    EXPECT_GE(took, 600ms); // the open limit, then the grace it ignored
    EXPECT_LT(took, 600ms + kSlack);
    EXPECT_FALSE(HasChildren());
    EXPECT_TRUE(fs::is_empty(temporary_.Path())) << Listing(temporary_.Path());
}

// The children of this process, from every thread of it.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;)
            children.push_back(pid);
    }
    return children;
}

TEST_F(QemuViewTimeLimit, ADaemonThatNoLongerAnswersIsKilledAndItsViewTakenAway) {
    if (FindTool("qemu-storage-daemon").empty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs qemu-storage-daemon and FUSE";
    const fs::path image = scratch_ / "win98.vhdx";
    test::Tool("qemu-img", {"create", "-q", "-f", "vhdx", image.string(), "1M"});
    WatchTemporaryFolder();
    auto started = TQemuView::Start(image.string(), "'win98.vhdx'", TImageFormat::Vhdx,
                                    TImageAccess::ReadWrite, {30s, 300ms});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<TQemuView>>(started))
        << std::get<std::string>(started);
    std::shared_ptr<TQemuView> view = std::get<std::shared_ptr<TQemuView>>(std::move(started));
    const std::vector<pid_t> daemons = Children();
    ASSERT_EQ(daemons.size(), 1u);
    // Stopped, it can no more flush and end than a hung one could.
    ASSERT_EQ(::kill(daemons[0], SIGSTOP), 0);

    const auto stopping = TClock::now();
    view.reset();
    const auto took = TClock::now() - stopping;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 300ms + kSlack);
    EXPECT_FALSE(HasChildren());
    // The dead view was unmounted, so its folder could go.
    EXPECT_TRUE(fs::is_empty(temporary_.Path())) << Listing(temporary_.Path());
}

} // namespace
} // namespace quorbin
