#include "tool_run.h"

#include "open_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr std::array<const char*, 3> kToolFolders = {"/usr/bin", "/bin", "/usr/local/bin"};
constexpr std::size_t kReadChunk = 64 * 1024;

using TClock = std::chrono::steady_clock;
constexpr auto kReapPoll = std::chrono::milliseconds(5);
// A killed process ends at once, unless it is stuck in the kernel; it is not
// waited for longer than this.
constexpr auto kKillWait = std::chrono::seconds(5);

// Both ends of a pipe, closed on every way out.
struct TPipe {
    TOpenFile Ends[2];
    bool Make() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        Ends[0] = TOpenFile::Adopt(ends[0]);
        Ends[1] = TOpenFile::Adopt(ends[1]);
        return true;
    }
    int Native(int which) const { return Ends[which].Native(); }
    void CloseEnd(int which) {
        Ends[which].Reset(); // nothing written through here still matters
    }
};

// Appends what the pipe gives to `text`, up to `limit`; the rest is read and
// dropped so that the program never blocks on a full pipe. False at the end.
bool Drain(int fd, std::string& text, std::size_t limit, bool& cut) {
    char buffer[kReadChunk];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return false;
    const std::size_t room = limit - std::min(limit, text.size());
    const std::size_t kept = std::min(room, static_cast<std::size_t>(got));
    text.append(buffer, kept);
    if (kept < static_cast<std::size_t>(got))
        cut = true;
    return true;
}

// Reaps the child if it ends before `deadline`: its wait status, or nothing
// while it still runs. A child that cannot be waited for (no longer ours)
// gives -1, which reads as no exit.
std::optional<int> ReapBy(pid_t pid, TClock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        if (got < 0 && errno != EINTR)
            return -1;
        if (TClock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kReapPoll);
    }
}

// Kills a child and whatever of its own process group it made, and reaps it.
void Kill(pid_t pid) {
    // A tool that made a process group of its own takes its helpers there.
    if (::getpgid(pid) == pid)
        ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    (void)ReapBy(pid, TClock::now() + kKillWait); // one stuck in the kernel is left
}

// Milliseconds for poll() until `deadline`, rounded up so that a poll never
// ends just before it.
int PollTimeout(TClock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Errors whose messages are texts made at run time: each code is a text's
// place in the list, plus one. The texts are few (a tool and its limit each),
// and kept for the life of the program, as error codes may be.
class TToolErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorbin tool"; }
    std::string message(int value) const override {
        const std::lock_guard lock(mutex_);
        if (value < 1 || static_cast<std::size_t>(value) > texts_.size())
            return "a helper program failed";
        return texts_[static_cast<std::size_t>(value) - 1];
    }
    int CodeOf(std::string text) const {
        const std::lock_guard lock(mutex_);
        const auto found = std::find(texts_.begin(), texts_.end(), text);
        if (found == texts_.end()) {
            texts_.push_back(std::move(text));
            return static_cast<int>(texts_.size());
        }
        return static_cast<int>(found - texts_.begin()) + 1;
    }

private:
    mutable std::mutex mutex_;
    mutable std::deque<std::string> texts_;
};

const TToolErrorCategory& ToolErrorCategory() {
    static const TToolErrorCategory category;
    return category;
}

} // namespace

std::error_code ToolTimedOut(std::string_view who, std::chrono::milliseconds timeLimit) {
    const TToolErrorCategory& category = ToolErrorCategory();
    return {category.CodeOf(DidNotFinishText(who, timeLimit)), category};
}

std::string DurationText(std::chrono::milliseconds duration) {
    const auto milliseconds = duration.count();
    if (milliseconds % 1000 != 0)
        return std::to_string(milliseconds) + " milliseconds";
    return std::to_string(milliseconds / 1000) + (milliseconds == 1000 ? " second" : " seconds");
}

std::string DidNotFinishText(std::string_view who, std::chrono::milliseconds timeLimit) {
    return std::string(who) + " did not finish within " + DurationText(timeLimit);
}

bool EndChild(pid_t pid, std::chrono::milliseconds grace) {
    ::kill(pid, SIGTERM);
    if (ReapBy(pid, TClock::now() + grace))
        return true;
    Kill(pid);
    return false;
}

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, std::size_t maxOutput,
                    std::chrono::milliseconds timeLimit) {
    const TClock::time_point deadline = TClock::now() + timeLimit;
    TToolResult result;
    TPipe output, errors;
    if (!output.Make() || !errors.Make())
        return result;

    std::vector<std::string> programAndArguments = {program};
    programAndArguments.insert(programAndArguments.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ExecArray(programAndArguments);
    std::vector<char*> envp = ExecArray(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.Native(1), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.Native(1), STDERR_FILENO);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    result.Started = true;
    output.CloseEnd(1);
    errors.CloseEnd(1);

    bool outputOpen = true, errorsOpen = true, errorsCut = false;
    while (outputOpen || errorsOpen) {
        pollfd fds[2] = {{output.Native(0), POLLIN, 0}, {errors.Native(0), POLLIN, 0}};
        if (!outputOpen)
            fds[0].fd = -1;
        if (!errorsOpen)
            fds[1].fd = -1;
        const int ready = ::poll(fds, 2, PollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break; // what it still writes is lost; its end is still waited for
        }
        if (ready == 0 && TClock::now() >= deadline)
            break;
        if (fds[0].revents != 0)
            outputOpen = Drain(output.Native(0), result.Output, maxOutput, result.OutputCut);
        if (fds[1].revents != 0)
            errorsOpen = Drain(errors.Native(0), result.Errors, kMaxToolErrorText, errorsCut);
    }

    // A tool may also hang after it has closed its output.
    const std::optional<int> status = ReapBy(pid, deadline);
    if (!status) {
        Kill(pid);
        result.TimedOut = true;
        return result;
    }
    result.ExitStatus = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return result;
}

std::vector<char*> ExecArray(const std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (const std::string& text : strings)
        array.push_back(const_cast<char*>(text.c_str())); // exec's type; it writes nothing
    array.push_back(nullptr);
    return array;
}

std::string FindTool(const std::string& name) {
    for (const char* folder : kToolFolders) {
        std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

} // namespace quorbin
