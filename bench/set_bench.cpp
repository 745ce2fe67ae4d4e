// `quorbin --set` of one key beside the least a correct edit does, written by
// hand (hand_set), both as programs started afresh on the typical Windows 98
// file. Rounds pair one run of each, in alternating order, and the ratio of
// each round's pair is what is reported: its minimum, median and maximum,
// as rows of the table that bench/run.sh prints.
//   set_bench [ROUNDS]
#include "spread.h"
#include "test_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorbin::bench::PrintTableRow;
using quorbin::test::ReadBytes;
using quorbin::test::TScratchFolder;
using quorbin::test::Windows98SystemFile;
using quorbin::test::WriteBytes;

constexpr int kDefaultRounds = 40;

struct TRunTime {
    double Wall; // milliseconds from start to end
    double Cpu;  // milliseconds of processor time, user and system: what a
                 // busy machine's waiting for a core does not inflate
};

double Milliseconds(const timeval& time) {
    return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

// Runs the program to its end with no display.
TRunTime TimedRun(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
            env.push_back(*entry);
    env.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), env.data()))
        throw std::runtime_error(args[0] + ": " + std::strerror(error));
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + args[0]);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

// The value of Logo= in the file, so that a run that wrote nothing is caught.
void ExpectLogo(const fs::path& file, int value) {
    const std::string wanted = "Logo=" + std::to_string(value) + "\r\n";
    if (ReadBytes(file).find(wanted) == std::string::npos)
        throw std::runtime_error(file.string() + " does not hold " + wanted);
}

} // namespace

int main(int argc, char* argv[]) try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: set_bench [ROUNDS]\n");
        return 2;
    }
    TScratchFolder quorbinDrive, handDrive;
    const fs::path quorbinFile = quorbinDrive / "MSDOS.SYS", handFile = handDrive / "MSDOS.SYS";
    WriteBytes(quorbinFile, Windows98SystemFile());
    WriteBytes(handFile, Windows98SystemFile());

    auto runQuorbin = [&](int value) {
        return TimedRun({QUORBIN_BINARY, "--set", "Logo=" + std::to_string(value),
                         quorbinDrive.Path().string()});
    };
    auto runHand = [&](int value) {
        return TimedRun({HAND_SET_BINARY, handFile.string(), "Logo", std::to_string(value)});
    };
    // A first run of each brings both programs and their libraries into the cache.
    runQuorbin(1);
    runHand(1);

    std::vector<double> quorbinWall, handWall, quorbinCpu, handCpu;
    for (int round = 0; round < rounds; ++round) {
        const int value = round % 2; // every run changes the file
        TRunTime quorbin{}, hand{};
        if (round % 2 == 0) {
            quorbin = runQuorbin(value);
            hand = runHand(value);
        } else {
            hand = runHand(value);
            quorbin = runQuorbin(value);
        }
        ExpectLogo(quorbinFile, value);
        ExpectLogo(handFile, value);
        quorbinWall.push_back(quorbin.Wall);
        handWall.push_back(hand.Wall);
        quorbinCpu.push_back(quorbin.Cpu);
        handCpu.push_back(hand.Cpu);
    }

    PrintTableRow("Set one key, typical file: quorbin --set / hand-written edit, whole process",
                  quorbinWall, handWall, "%.3g / %.3g", "ms", "");
    PrintTableRow("Set one key, typical file: quorbin --set / hand-written edit, processor time",
                  quorbinCpu, handCpu, "%.3g / %.3g", "ms", "");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "set_bench: %s\n", error.what());
    return 1;
}
