// Start-up of whole programs on an X display, paired round by round: each
// round starts every program once, one after the other, the order rotating
// from round to round. For each start it measures the time from the process
// start to the first frame painted in its window (the first drawing the X
// server reports inside the window after it is mapped) and the peak resident
// memory once that frame is up. Prints, for the first program against each
// of the others, two rows of tab-separated fields (measure, medians, ratio
// within the round as min / median / max, target), as bench/run.sh gathers.
//
//   startup_probe ROUNDS NAME TARGET PROGRAM [ARGUMENTS...] [-- NAME TARGET PROGRAM
//   [ARGUMENTS...]]...
//
// TARGET is the largest ratio to the first program that is wanted ("-" for
// none); the first program's own TARGET is not used.
#include "spread.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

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
using quorbin::bench::PrintTableRow;

constexpr auto kPaintTimeout = std::chrono::seconds(20);
// Long enough for a program to settle after its first frame.
constexpr auto kSettleTime = std::chrono::milliseconds(400);

struct TProgram {
    std::string Name;
    std::string Target;
    std::vector<char*> Arguments; // ends in nullptr
    std::vector<double> StartMs;
    std::vector<double> PeakMb;
};

struct TStart {
    double Ms;
    double PeakMb;
};

double PeakResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<double>(std::strtol(line.c_str() + 6, nullptr, 10)) / 1024;
    return -1;
}

class TDisplay {
public:
    TDisplay() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            return;
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
            XCloseDisplay(display_);
            display_ = nullptr;
            return;
        }
        const Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureNotifyMask);
        // Drawing into any window shows as damage to the root window.
        damage_ = XDamageCreate(display_, root, XDamageReportRawRectangles);
        XSync(display_, True);
    }
    ~TDisplay() {
        if (display_)
            XCloseDisplay(display_);
    }
    bool Open() const { return display_ != nullptr; }

    // Waits for a window to be mapped and then for drawing inside it.
    bool WaitForFirstFrame(Clock::time_point deadline) {
        Window window = 0;
        XRectangle area{};
        const int fd = ConnectionNumber(display_);
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify && !window) {
                    window = event.xmap.window;
                    area = Geometry(window);
                } else if (event.type == damageEvent_ + XDamageNotify && window) {
                    const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                    if (Overlaps(damage->area, area))
                        return true;
                }
            }
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 5);
        }
        return false;
    }

    void DropEvents() { XSync(display_, True); }

private:
    XRectangle Geometry(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return {static_cast<short>(attributes.x), static_cast<short>(attributes.y),
                static_cast<unsigned short>(attributes.width),
                static_cast<unsigned short>(attributes.height)};
    }
    static bool Overlaps(const XRectangle& a, const XRectangle& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    }

    Display* display_;
    int damageEvent_ = 0;
    Damage damage_ = 0;
};

bool StartOnce(TDisplay& display, TProgram& program) {
    display.DropEvents();
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(program.Arguments[0], program.Arguments.data());
        ::_exit(127);
    }
    const bool painted = display.WaitForFirstFrame(started + kPaintTimeout);
    const auto shown = Clock::now();
    std::this_thread::sleep_for(kSettleTime);
    const double peak = PeakResidentMegabytes(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!painted) {
        std::fprintf(stderr, "%s painted no window\n", program.Arguments[0]);
        return false;
    }
    program.StartMs.push_back(std::chrono::duration<double, std::milli>(shown - started).count());
    program.PeakMb.push_back(peak);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s ROUNDS NAME TARGET PROGRAM [ARGUMENTS...] [-- NAME TARGET PROGRAM "
                     "[ARGUMENTS...]]...\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<TProgram> programs;
    for (int i = 2; i < argc;) {
        if (i + 2 >= argc) {
            std::fprintf(stderr, "a program needs NAME TARGET PROGRAM\n");
            return 2;
        }
        TProgram program{argv[i], argv[i + 1], {}, {}, {}};
        for (i += 2; i < argc && std::string(argv[i]) != "--"; ++i)
            program.Arguments.push_back(argv[i]);
        program.Arguments.push_back(nullptr);
        programs.push_back(std::move(program));
        ++i; // past "--"
    }
    TDisplay display;
    if (!display.Open()) {
        std::fprintf(stderr, "cannot open the X display, or it has no DAMAGE extension\n");
        return 1;
    }
    // A first start of each warms the disk cache for all alike.
    for (TProgram& program : programs)
        if (!StartOnce(display, program))
            return 1;
    for (TProgram& program : programs) {
        program.StartMs.clear();
        program.PeakMb.clear();
    }
    const std::size_t count = programs.size();
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < count; ++k)
            if (!StartOnce(display, programs[(static_cast<std::size_t>(round) + k) % count]))
                return 1;

    const TProgram& measured = programs[0];
    for (std::size_t k = 1; k < count; ++k) {
        const TProgram& yardstick = programs[k];
        const std::string target = yardstick.Target == "-" ? "" : yardstick.Target;
        PrintTableRow("Start-up to the first painted frame, " + measured.Name + " / " +
                          yardstick.Name,
                      measured.StartMs, yardstick.StartMs, "%.0f / %.0f", "ms", target);
        PrintTableRow("Peak resident memory, " + measured.Name + " / " + yardstick.Name,
                      measured.PeakMb, yardstick.PeakMb, "%.1f / %.1f", "MB", target);
    }
    return 0;
}
