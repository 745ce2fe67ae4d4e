/*
 * Runs a helper program to its end and collects what it writes. RunTool makes two pipes, spawns
 * the child onto their write ends, closes its own copies of those, then polls the read ends and
 * lets Drain empty whichever is ready; once both have ended it reaps the child for its exit
 * status. FindTool stands apart and turns a bare name into the full path that RunTool needs, as
 * posix_spawn searches no PATH.
 */
#include "tool_run.h"

#include "open_file.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr std::array<const char*, 3> kToolFolders = {"/usr/bin", "/bin", "/usr/local/bin"};
constexpr std::size_t kReadChunk = 64 * 1024;

// Both ends of a pipe, closed on every way out.
struct TPipe {
    TOpenFile Ends[2];
    bool Make() {
        int ends[2] = {-1, -1};
        // Close-on-exec keeps these descriptors out of the child; the copies that dup2 puts on its
        // standard output and error lack the flag and survive.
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
    // An interrupted or empty read counts as still open, so the caller polls again; other errors
    // end the stream.
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return false;
    // The min keeps the unsigned subtraction from wrapping. With a limit of 100, 90 bytes held and
    // 30 read, room is 10: ten are kept and `cut` is set.
    const std::size_t room = limit - std::min(limit, text.size());
    const std::size_t kept = std::min(room, static_cast<std::size_t>(got));
    text.append(buffer, kept);
    if (kept < static_cast<std::size_t>(got))
        cut = true;
    return true;
}

} // namespace

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, std::size_t maxOutput) {
    TToolResult result;
    TPipe output, errors;
    if (!output.Make() || !errors.Make())
        return result;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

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
    // While this process holds a write end, the read end never reports its end and the loop below
    // would not finish.
    output.CloseEnd(1);
    errors.CloseEnd(1);

    bool outputOpen = true, errorsOpen = true, errorsCut = false;
    while (outputOpen || errorsOpen) {
        pollfd fds[2] = {{output.Native(0), POLLIN, 0}, {errors.Native(0), POLLIN, 0}};
        // poll skips a negative descriptor, so a finished pipe can't wake the loop again and
        // again.
        if (!outputOpen)
            fds[0].fd = -1;
        if (!errorsOpen)
            fds[1].fd = -1;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event counts, not just POLLIN: a pipe closed without data may report only POLLHUP,
        // and Drain must read the 0 that ends it.
        if (fds[0].revents != 0)
            outputOpen = Drain(output.Native(0), result.Output, maxOutput, result.OutputCut);
        if (fds[1].revents != 0)
            errorsOpen = Drain(errors.Native(0), result.Errors, kMaxToolErrorText, errorsCut);
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return result;
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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
