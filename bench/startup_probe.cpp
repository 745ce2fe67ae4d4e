// Starts a program again and again on an X display and measures, for each
// start, the time from the process start to its first window being mapped,
// and the peak resident memory once that window is up. Prints the medians.
//
//   startup_probe RUNS PROGRAM [ARGUMENTS...]
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMapTimeout = std::chrono::seconds(20);
// Long enough for the first paint to have finished.
constexpr auto kSettleTime = std::chrono::milliseconds(500);

long PeakResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool WaitForMap(Display* display, Clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                return true;
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10);
    }
    return false;
}

template <typename T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);

    std::vector<double> startMs;
    std::vector<long> peakKb;
    for (int run = 0; run < runs; ++run) {
        const auto started = Clock::now();
        pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[2], argv + 2);
            ::_exit(127);
        }
        const bool mapped = WaitForMap(display, started + kMapTimeout);
        const auto shown = Clock::now();
        std::this_thread::sleep_for(kSettleTime);
        const long peak = PeakResidentKilobytes(child);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        XSync(display, True); // drop the events of this run
        if (!mapped) {
            std::fprintf(stderr, "%s showed no window\n", argv[2]);
            return 1;
        }
        startMs.push_back(std::chrono::duration<double, std::milli>(shown - started).count());
        peakKb.push_back(peak);
    }
    std::printf("%.1f %ld\n", Median(startMs), Median(peakKb));
    XCloseDisplay(display);
    return 0;
}
