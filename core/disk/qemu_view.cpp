#include "qemu_view.h"

#include "open_file.h"
#include "tool_run.h"

#include <vector>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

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
    std::vector<char*> argv = ExecArray(arguments);
    std::vector<char*> envp = ExecArray(environment);
    TOpenFile errors, nothing;
    TOpenOptions errorsOptions;
    errorsOptions.Access = TFileAccess::Write;
    errorsOptions.Creation = TFileCreation::CreateOrTruncate;
    errorsOptions.CreationMode = 0600;
    TOpenOptions nothingOptions;
    nothingOptions.Access = TFileAccess::ReadWrite;
    if (errors.Open(errorsFile, errorsOptions) || nothing.Open("/dev/null", nothingOptions))
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(nothing.Native(), STDIN_FILENO);
        ::dup2(nothing.Native(), STDOUT_FILENO);
        ::dup2(errors.Native(), STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid; // the child has its own copies of both files; ours close here
}

// The temporary folder of a view, removed on every way out unless kept.
class TViewFolder {
public:
    explicit TViewFolder(std::string path) : path_(std::move(path)) {}
    ~TViewFolder() {
        if (path_.empty())
            return;
        std::error_code ignored; // a folder left in the temporary folder is only clutter
        fs::remove_all(path_, ignored);
    }
    TViewFolder(const TViewFolder&) = delete;
    TViewFolder& operator=(const TViewFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string Keep() { return std::exchange(path_, std::string()); }

private:
    std::string path_;
};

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

// What QEMU said, without the echo of the option that it was about
// ("qemu-storage-daemon: --blockdev {...}: "), its lines joined.
std::string QemuMessage(std::string said, const std::vector<std::string>& arguments) {
    const std::string program = "qemu-storage-daemon: ";
    if (said.starts_with(program))
        said.erase(0, program.size());
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string option = arguments[i] + " " + arguments[i + 1] + ": ";
        if (said.starts_with(option)) {
            said.erase(0, option.size());
            break;
        }
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    for (char& c : said)
        if (c == '\n')
            c = ' ';
    return said;
}

// QEMU's words for an image whose lock another program holds.
bool IsLockConflict(const std::string& message) {
    return message.starts_with("Failed to get ") && message.find(" lock") != std::string::npos;
}

std::string ReadErrors(const std::string& errorsFile) {
    std::ifstream in(errorsFile, std::ios::binary);
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    constexpr std::size_t kMaxMessage = 4096; // QEMU's reasons are a line or two
    if (text.size() > kMaxMessage)
        text.resize(kMaxMessage);
    return text;
}

} // namespace

std::variant<std::shared_ptr<TQemuView>, std::string>
TQemuView::Start(const std::string& image, const std::string& imageName, TImageFormat format,
                 TImageAccess access, const TQemuViewLimits& limits, const std::string& program) {
    const std::string daemon = program.empty() ? FindTool("qemu-storage-daemon") : program;
    if (daemon.empty())
        return Needs(imageName, format,
                     "install qemu-storage-daemon (Debian's package qemu-system-common)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return Needs(imageName, format,
                     "FUSE is not available here (/dev/fuse; Debian's package fuse3)");
    const char* base = std::getenv("TMPDIR");
    std::string made = std::string(base && *base ? base : "/tmp") + "/quorbin-view-XXXXXX";
    if (!::mkdtemp(made.data()))
        return "Unable to make a temporary folder for the view of " + imageName + ": " +
               std::strerror(errno);
    TViewFolder folder(made);
    const std::string disk = folder.Path() + "/disk";
    {
        TOpenFile mountPoint; // FUSE mounts the view on a file
        TOpenOptions options;
        options.Access = TFileAccess::Write;
        options.Creation = TFileCreation::CreateNew;
        options.CreationMode = 0600;
        if (std::error_code error = mountPoint.Open(disk, options))
            return "Unable to make the view of " + imageName + ": " + error.message();
    }
    std::error_code error;
    const std::string absolute = fs::absolute(image, error).string();

    const bool writable = access == TImageAccess::ReadWrite;
    const std::string readOnly = writable ? "false" : "true";
    const std::string file =
        "{\"driver\":\"file\",\"node-name\":\"file\",\"filename\":" + JsonString(absolute) +
        ",\"read-only\":" + readOnly + "}";
    const std::string drive =
        "{\"driver\":" + JsonString(QemuDriverName(format)) +
        ",\"node-name\":\"disk\",\"file\":\"file\",\"read-only\":" + readOnly + "}";
    const std::string exported = "{\"type\":\"fuse\",\"id\":\"view\",\"node-name\":\"disk\","
                                 "\"mountpoint\":" +
                                 JsonString(disk) +
                                 ",\"writable\":" + (writable ? "true" : "false") + "}";
    const std::string errorsFile = folder.Path() + "/errors";
    const std::vector<std::string> arguments = {daemon, "--blockdev", file,    "--blockdev",
                                                drive,  "--export",   exported};
    const std::vector<std::string> environment = {"HOME=" + folder.Path(), "LC_ALL=C",
                                                  "PATH=/usr/bin:/bin"};
    const int pid = StartDaemon(arguments, environment, errorsFile);
    if (pid < 0)
        return Needs(imageName, format, "qemu-storage-daemon could not be started");
    const TStartResult result = AwaitMount(pid, disk, folder.Path(), limits.Open);
    if (result == TStartResult::TimedOut) {
        // Ours, and not answering: it may have mounted nothing, or be stuck
        // in the middle of it.
        if (!EndChild(pid, limits.Stop))
            Unmount(disk);
        const std::string said = QemuMessage(ReadErrors(errorsFile), arguments);
        return Needs(imageName, format,
                     "qemu-storage-daemon did not open it within " + DurationText(limits.Open) +
                         (said.empty() ? "" : ": " + said));
    }
    if (result != TStartResult::Mounted) {
        const std::string said = QemuMessage(ReadErrors(errorsFile), arguments);
        if (IsLockConflict(said))
            return InUseMessage(imageName);
        return Needs(imageName, format,
                     "QEMU could not open it" + (said.empty() ? "" : ": " + said));
    }
    return std::shared_ptr<TQemuView>(new TQemuView(folder.Keep(), disk, pid, limits.Stop));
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
