// Opening and saving the system file inside a 2 GB FAT32 disk image (a
// sparse file) beside mtools alone copying the same file out of the image
// and back in. Rounds pair one of each, in alternating order; the ratio of
// each round's pair is reported, its minimum, median and maximum, as a row
// of the table that bench/run.sh prints.
//   image_bench [ROUNDS]
#include "boot_store.h"
#include "disk_image.h"
#include "spread.h"
#include "test_files.h"
#include "tool_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorbin;
using quorbin::bench::PrintTableRow;
using quorbin::test::TScratchFolder;

constexpr int kDefaultRounds = 20;
constexpr std::uintmax_t kImageBytes = 2048ull * 1024 * 1024;
constexpr std::size_t kOutputLimit = 1024 * 1024;

void Run(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& home) {
    std::string program = FindTool(tool);
    for (const char* folder : {"/usr/sbin/", "/sbin/"})
        if (program.empty() && fs::exists(folder + tool))
            program = folder + tool;
    const TToolResult result =
        RunTool(program, arguments, {"HOME=" + home.string(), "LC_ALL=C"}, kOutputLimit);
    if (!result.Started || result.ExitStatus != 0)
        throw std::runtime_error(tool + " failed: " + result.Errors);
}

double MillisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char* argv[]) try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: image_bench [ROUNDS]\n");
        return 2;
    }
    TScratchFolder scratch;
    const fs::path image = scratch / "win98.img";
    const fs::path home = scratch / "home"; // mtools without the user's configuration
    fs::create_directory(home);
    {
        std::FILE* create = std::fopen(image.c_str(), "wb");
        std::fclose(create);
    }
    fs::resize_file(image, kImageBytes);
    Run("mkfs.fat", {"-F", "32", image.string()}, home);
    const fs::path sample = scratch / "MSDOS.SYS";
    quorbin::test::WriteBytes(sample, quorbin::test::Windows98SystemFile());
    Run("mcopy", {"-i", image.string(), sample.string(), "::/MSDOS.SYS"}, home);
    Run("mcopy", {"-i", image.string(), sample.string(), "::/COPY.SYS"}, home);

    int delay = 2;
    auto editor = [&] {
        auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
        if (std::string* error = std::get_if<std::string>(&opened))
            throw std::runtime_error(*error);
        TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
        TBootOptions options = store.LoadBootOptions();
        options.BootDelay = delay = 5 - delay; // 2 and 3 by turns: every save writes
        store.SaveBootOptions(options);
    };
    const fs::path out = scratch / "out.sys";
    auto mcopy = [&] {
        Run("mcopy", {"-o", "-i", image.string(), "::/COPY.SYS", out.string()}, home);
        Run("mcopy", {"-D", "o", "-i", image.string(), out.string(), "::/COPY.SYS"}, home);
    };
    editor(); // a first run of each brings the image's tables into the cache
    mcopy();

    std::vector<double> editorTimes, mcopyTimes;
    for (int round = 0; round < rounds; ++round) {
        double e = 0, m = 0;
        if (round % 2) {
            m = MillisecondsOf(mcopy);
            e = MillisecondsOf(editor);
        } else {
            e = MillisecondsOf(editor);
            m = MillisecondsOf(mcopy);
        }
        editorTimes.push_back(e);
        mcopyTimes.push_back(m);
    }
    PrintTableRow("Open and save in a 2 GB FAT32 image / mcopy of the file out and back in",
                  editorTimes, mcopyTimes, "%.3g / %.3g", "ms", "");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "image_bench: %s\n", error.what());
    return 1;
}
