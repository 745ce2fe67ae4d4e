/*
 * Starts a program as a child process with its standard output and error sent to files, waits for
 * it to end, and returns its exit status with what those files hold. Files instead of pipes mean
 * that the child cannot stall on a full pipe while the parent waits. The environment is put
 * together anew for each run: the inherited entries, less those that name a display or are
 * overridden, then the caller's own.
 */
#include "program_run.h"

#include "test_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quorbin::test {

namespace {

// The names keep their equals sign, so DISPLAY=:0 matches and DISPLAYS=1 does not.
bool NamesADisplay(const char* entry) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    return false;
}

} // namespace

TProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& program,
                       const std::vector<std::string>& extraEnvironment,
                       const std::filesystem::path& outputFile) {
    TScratchFolder output;
    const std::string out = outputFile.empty() ? (output / "out").string() : outputFile.string();
    const std::string err = (output / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file given by the caller is opened without O_CREAT or O_TRUNC: it must exist already, as a
    // device does.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                     outputFile.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    // An entry given here takes the place of the inherited one of its name.
    auto overridden = [&](std::string_view entry) {
        for (const std::string& extra : extraEnvironment) {
            // The equals sign is part of the prefix: TMPDIR=/x replaces TMPDIR=/y but leaves
            // TMPDIR2=/z.
            const std::string_view name = std::string_view(extra).substr(0, extra.find('=') + 1);
            if (entry.starts_with(name))
                return true;
        }
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (!NamesADisplay(*entry) && !overridden(*entry))
            env.push_back(*entry);
    for (const std::string& entry : extraEnvironment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start the program: ") +
                                 std::strerror(spawned));
    int status = 0;
    // A signal can interrupt the wait before the child has ended; it is then begun again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for the program");

    TProgramRun run;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outputFile.empty())
        run.Out = ReadBytes(out);
    run.Err = ReadBytes(err);
    return run;
}

} // namespace quorbin::test
