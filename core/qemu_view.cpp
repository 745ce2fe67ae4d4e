/*
 * Makes the disk inside an image that QEMU can open available as a plain file. Start looks for the
 * daemon and for FUSE, makes a temporary folder and runs the daemon, which opens the image and
 * mounts its disk on a file in that folder. The view then holds the folder and the daemon's
 * process id, and its destructor stops the daemon before it removes the folder.
 */
#include "qemu_view.h"

#include "tool_run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMessageLimit = 64 * 1024;
constexpr auto kStopPoll = std::chrono::milliseconds(10);
constexpr int kStopPolls = 1000; // ten seconds for QEMU to flush and go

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

} // namespace

std::variant<std::shared_ptr<TQemuView>, std::string>
TQemuView::Start(const std::string& image, const std::string& imageName, TImageFormat format) {
    const std::string daemon = FindTool("qemu-storage-daemon");
    if (daemon.empty())
        return Needs(imageName, format,
                     "install qemu-storage-daemon (Debian's package qemu-system-common)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return Needs(imageName, format,
                     "FUSE is not available here (/dev/fuse; Debian's package fuse3)");
    // An empty TMPDIR counts as unset; otherwise the folder would be made in the root directory.
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/quorbin-view-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return "Unable to make a temporary folder for the view of " + imageName;
    const std::string disk = folder + "/disk";
    const std::string pidFile = folder + "/pid";
    { std::ofstream mountPoint(disk); } // FUSE mounts the view on a file
    std::error_code error;
    const std::string absolute = fs::absolute(image, error).string();

    // The parts are linked by node name: "file" opens the image's bytes, "disk" decodes the format
    // on top of it, and the export shows "disk".
    const std::string file =
        "{\"driver\":\"file\",\"node-name\":\"file\",\"filename\":" + JsonString(absolute) + "}";
    const std::string drive = "{\"driver\":" + JsonString(QemuDriverName(format)) +
                              ",\"node-name\":\"disk\",\"file\":\"file\"}";
    const std::string exported = "{\"type\":\"fuse\",\"id\":\"view\",\"node-name\":\"disk\","
                                 "\"mountpoint\":" +
                                 JsonString(disk) + ",\"writable\":true}";
    // With --daemonize the command returns once the daemon runs in the background, so its process
    // id has to come from the pid file. LC_ALL=C keeps messages untranslated for the search for
    // "lock" below.
    const TToolResult started =
        RunTool(daemon,
                {"--blockdev", file, "--blockdev", drive, "--export", exported, "--pidfile",
                 pidFile, "--daemonize"},
                {"HOME=" + folder, "LC_ALL=C", "PATH=/usr/bin:/bin"}, kMessageLimit);
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    // A missing or unreadable pid file leaves pid at 0. That must not reach the destructor, where
    // kill with 0 would signal this program's own process group.
    if (!started.Started || started.ExitStatus != 0 || pid <= 0) {
        fs::remove_all(folder, error);
        if (started.Errors.find("lock") != std::string::npos)
            return imageName + " is in use by another program";
        std::string said = started.Errors.substr(0, started.Errors.find('\n'));
        return Needs(imageName, format,
                     "QEMU could not open it" + (said.empty() ? "" : ": " + said));
    }
    return std::shared_ptr<TQemuView>(new TQemuView(folder, disk, pid));
}

TQemuView::~TQemuView() {
    // The daemon we started: it flushes the image, unmounts the view and ends.
    ::kill(pid_, SIGTERM);
    // Signal 0 sends nothing and only tests whether the process still exists.
    for (int poll = 0; poll < kStopPolls && ::kill(pid_, 0) == 0; ++poll)
        std::this_thread::sleep_for(kStopPoll);
    std::error_code ignored; // a folder left in the temporary folder is only clutter
    fs::remove_all(folder_, ignored);
}

} // namespace quorbin
