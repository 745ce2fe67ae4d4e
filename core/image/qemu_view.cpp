#include "qemu_view.h"

#include "tool_run.h"

#include <vector>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

constexpr auto kStartPoll = std::chrono::milliseconds(5);
constexpr std::size_t kUnmountOutputLimit = 4096;

// A JSON string: QEMU's option syntax would read commas in a path as the
// start of the next option, its JSON syntax reads any path as it is.
std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string Needs(const std::string& imageName, TImageFormat format, const std::string& what) {
    return imageName + " is a " + std::string(FormatName(format)) +
           " image, which is opened through QEMU: " + what;
}

// Starts the daemon as our child, which the kernel stops when this process
// ends, however it ends: no export outlives the editor. Its messages go to
// `errorsFile`. The child's id, or -1.
int StartDaemon(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::string& errorsFile) {
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (errors < 0 || nothing < 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errors); // the child has its own
    ::close(nothing);
    return pid;
}

enum class TStartResult { Mounted, Ended, TimedOut };

// Takes away the view of a daemon that was killed: the kernel keeps a FUSE
// mount whose daemon has gone until it is unmounted. Lazily, as the dead
// mount answers no call.
void Unmount(const std::string& disk) {
    const std::string unmount = FindTool("fusermount3");
    if (unmount.empty())
        return; // without it the mount stays until the next start of the machine
    // Nothing more can be done about a failure here than about the kill.
    (void)RunTool(unmount, {"-u", "-z", disk}, {"LC_ALL=C", "PATH=/usr/bin:/bin"},
                  kUnmountOutputLimit);
}

// Waits until the view is mounted on `disk` (it then lies on another device
// than its folder), or the daemon has ended, or the time is up.
TStartResult AwaitMount(int pid, const std::string& disk, const std::string& folder,
                        std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat view {
        }, around{};
        if (::stat(disk.c_str(), &view) == 0 && ::stat(folder.c_str(), &around) == 0 &&
            view.st_dev != around.st_dev)
            return TStartResult::Mounted;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return TStartResult::Ended;
        std::this_thread::sleep_for(kStartPoll);
    }
    return TStartResult::TimedOut;
}

} // namespace

std::variant<std::shared_ptr<TQemuView>, std::string>
TQemuView::Start(const std::string& image, const std::string& imageName, TImageFormat format,
                 const TQemuViewLimits& limits, const std::string& program) {
    const std::string daemon = program.empty() ? FindTool("qemu-storage-daemon") : program;
    if (daemon.empty())
        return Needs(imageName, format,
                     "install qemu-storage-daemon (Debian's package qemu-system-common)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return Needs(imageName, format,
                     "FUSE is not available here (/dev/fuse; Debian's package fuse3)");
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/quorbin-view-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return "Unable to make a temporary folder for the view of " + imageName;
    const std::string disk = folder + "/disk";
    { std::ofstream mountPoint(disk); } // FUSE mounts the view on a file
    std::error_code error;
    const std::string absolute = fs::absolute(image, error).string();

    const std::string file =
        "{\"driver\":\"file\",\"node-name\":\"file\",\"filename\":" + JsonString(absolute) + "}";
    const std::string drive = "{\"driver\":" + JsonString(QemuDriverName(format)) +
                              ",\"node-name\":\"disk\",\"file\":\"file\"}";
    const std::string exported = "{\"type\":\"fuse\",\"id\":\"view\",\"node-name\":\"disk\","
                                 "\"mountpoint\":" +
                                 JsonString(disk) + ",\"writable\":true}";
    const std::string errorsFile = folder + "/errors";
    const std::vector<std::string> arguments = {daemon, "--blockdev", file,    "--blockdev",
                                                drive,  "--export",   exported};
    const std::vector<std::string> environment = {"HOME=" + folder, "LC_ALL=C",
                                                  "PATH=/usr/bin:/bin"};
    const int pid = StartDaemon(arguments, environment, errorsFile);
    const TStartResult result =
        pid > 0 ? AwaitMount(pid, disk, folder, limits.Open) : TStartResult::Ended;
    if (result == TStartResult::TimedOut) {
        // Ours, and not answering: it may have mounted nothing, or be stuck
        // in the middle of it.
        if (!EndChild(pid, limits.Stop))
            Unmount(disk);
        std::error_code ignored; // a folder left in the temporary folder is only clutter
        fs::remove_all(folder, ignored);
        return Needs(imageName, format,
                     "qemu-storage-daemon did not open it within " + DurationText(limits.Open));
    }
    if (result != TStartResult::Mounted) {
        std::string said;
        std::getline(std::ifstream(errorsFile), said);
        fs::remove_all(folder, error);
        if (said.find("lock") != std::string::npos)
            return imageName + " is in use by another program";
        return Needs(imageName, format,
                     "QEMU could not open it" + (said.empty() ? "" : ": " + said));
    }
    return std::shared_ptr<TQemuView>(new TQemuView(folder, disk, pid, limits.Stop));
}

TQemuView::~TQemuView() {
    // Our child: asked to end, it flushes the image, unmounts the view and
    // ends; killed, it leaves its view mounted, with nothing behind it.
    if (!EndChild(pid_, stop_))
        Unmount(diskPath_);
    std::error_code ignored; // a folder left in the temporary folder is only clutter
    fs::remove_all(folder_, ignored);
}

} // namespace quorbin
