// The system file inside a 2 GB FAT32 disk image (a sparse file), changed by
// Quorbin beside mtools moving the same file out of an image and back in
// (mcopy -n out to a file, mcopy -o back in), as rows of the table that
// bench/run.sh prints:
//   - in this process: an open and a save through the store, against the
//     two mcopy runs;
//   - as whole processes: `quorbin --set Logo=N IMAGE`, against the same
//     two mcopy runs;
//   - as whole processes, the same disk in each container: `quorbin --set`
//     on it as a qcow2, a VDI and a VMDK (converted by qemu-img), each
//     against the same disk as a raw image, and as a VHDX, which always
//     goes through QEMU's view, for that view's figure beside them; all
//     five run in every round, in an order that turns round by round.
// Quorbin flushes the image as every save does; mcopy flushes nothing, so
// the yardstick's image is flushed (fsync) after its copy back in, and the
// rows say so. Each side has an image of its own, made alike; every round
// runs one of each, the one that goes first alternating, and every run
// of Quorbin changes the file (checked after the round, outside the
// times); mcopy writes the file whole every time.
//   image_bench [ROUNDS]
#include "boot_store.h"
#include "disk_image.h"
#include "spread.h"
#include "test_files.h"
#include "tool_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quorbin;
using quorbin::bench::PrintTableRow;
using quorbin::test::TScratchFolder;

constexpr int kDefaultRounds = 31;
constexpr std::uintmax_t kImageBytes = 2048ull * 1024 * 1024;
constexpr std::size_t kOutputLimit = 1024 * 1024;

std::string ToolPath(const std::string& tool) {
    std::string program = FindTool(tool);
    for (const char* folder : {"/usr/sbin/", "/sbin/"})
        if (program.empty() && fs::exists(folder + tool))
            program = folder + tool;
    if (program.empty())
        throw std::runtime_error(tool + " is not installed");
    return program;
}

// Every tool runs without a shell, with nothing of the user's: mtools reads
// only the empty configuration in `home`.
class TTools {
public:
    explicit TTools(const fs::path& home)
        : environment_{"HOME=" + home.string(), "MTOOLSRC=" + (home / "mtoolsrc").string(),
                       "LC_ALL=C", "TZ=UTC"} {
        quorbin::test::WriteBytes(home / "mtoolsrc", "");
    }

    void Run(const std::string& program, const std::vector<std::string>& arguments) const {
        const TToolResult result = RunTool(program, arguments, environment_, kOutputLimit);
        if (!result.Started || result.ExitStatus != 0)
            throw std::runtime_error(program + " failed: " + result.Errors);
    }

private:
    std::vector<std::string> environment_;
};

// A sparse 2 GB FAT32 image whose root holds the typical Windows 98 system
// file with its usual attributes.
void MakeImage(const fs::path& image, const fs::path& sample, const TTools& tools) {
    {
        std::FILE* create = std::fopen(image.c_str(), "wb");
        if (!create)
            throw std::runtime_error("cannot create " + image.string());
        std::fclose(create);
    }
    fs::resize_file(image, kImageBytes);
    tools.Run(ToolPath("mkfs.fat"), {"-F", "32", image.string()});
    tools.Run(ToolPath("mcopy"), {"-i", image.string(), sample.string(), "::/MSDOS.SYS"});
    tools.Run(ToolPath("mattrib"), {"-i", image.string(), "+r", "+h", "+s", "::/MSDOS.SYS"});
}

void FlushFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        throw std::runtime_error("cannot flush " + file.string() + ": " + std::strerror(errno));
    ::close(fd);
}

std::string SystemFileIn(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::Read, "MSDOS.SYS");
    if (std::string* error = std::get_if<std::string>(&opened))
        throw std::runtime_error(*error);
    TFileRead read = std::get<std::unique_ptr<TDriveFiles>>(opened)->Read("MSDOS.SYS");
    if (read.Result != TReadResult::Read)
        throw std::runtime_error("cannot read MSDOS.SYS in " + image.string());
    return read.Bytes;
}

void Expect(const fs::path& image, const std::string& line) {
    if (SystemFileIn(image).find(line + "\r\n") == std::string::npos)
        throw std::runtime_error(image.string() + " does not hold " + line + " after the round");
}

double MillisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct TPairedTimes {
    std::vector<double> Measured, Yardstick;
};

// Runs every side once a round, starting one later each round; `check`
// after each round, outside the times. The times of side i are times[i].
std::vector<std::vector<double>> Interleaved(int rounds,
                                             const std::vector<std::function<void(int)>>& sides,
                                             const std::function<void(int)>& check) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t side = (round + k) % sides.size();
            times[side].push_back(MillisecondsOf([&] { sides[side](round); }));
        }
        check(round);
    }
    return times;
}

// Runs both sides once a round, the first alternating; `check` after each
// round, outside the times.
TPairedTimes Paired(int rounds, const std::function<void(int)>& measured,
                    const std::function<void(int)>& yardstick,
                    const std::function<void(int)>& check) {
    TPairedTimes times;
    for (int round = 0; round < rounds; ++round) {
        double m = 0, y = 0;
        if (round % 2 == 0) {
            m = MillisecondsOf([&] { measured(round); });
            y = MillisecondsOf([&] { yardstick(round); });
        } else {
            y = MillisecondsOf([&] { yardstick(round); });
            m = MillisecondsOf([&] { measured(round); });
        }
        check(round);
        times.Measured.push_back(m);
        times.Yardstick.push_back(y);
    }
    return times;
}

} // namespace

int main(int argc, char* argv[]) try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: image_bench [ROUNDS]\n");
        return 2;
    }
    TScratchFolder scratch;
    const fs::path home = scratch / "home";
    fs::create_directory(home);
    const TTools tools(home);
    const fs::path sample = scratch / "MSDOS.SYS";
    quorbin::test::WriteBytes(sample, quorbin::test::Windows98SystemFile());
    const fs::path quorbinImage = scratch / "quorbin.img", mcopyImage = scratch / "mcopy.img";
    MakeImage(quorbinImage, sample, tools);
    MakeImage(mcopyImage, sample, tools);

    const std::string mcopy = ToolPath("mcopy");
    const std::string fsck = ToolPath("fsck.fat");
    const fs::path out = scratch / "out.sys";
    // The same checked edit with the standard tools: the whole volume
    // checked first, as Quorbin checks it before it writes, then the copy
    // out and back in.
    auto mcopyOutAndIn = [&](int) {
        tools.Run(fsck, {"-n", mcopyImage.string()});
        tools.Run(mcopy, {"-n", "-i", mcopyImage.string(), "::/MSDOS.SYS", out.string()});
        tools.Run(mcopy, {"-o", "-i", mcopyImage.string(), out.string(), "::/MSDOS.SYS"});
        FlushFile(mcopyImage);
    };

    auto openAndSave = [&](int round) {
        auto opened =
            OpenDiskImage(quorbinImage, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
        if (std::string* error = std::get_if<std::string>(&opened))
            throw std::runtime_error(*error);
        TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
        TBootOptions options = store.LoadBootOptions();
        options.BootDelay = 2 + round % 2; // every save writes
        store.SaveBootOptions(options);
    };
    auto checkSave = [&](int round) {
        Expect(quorbinImage, "BootDelay=" + std::to_string(2 + round % 2));
    };
    const std::string quorbin = QUORBIN_BINARY;
    auto setProcess = [&](int round) {
        tools.Run(quorbin, {"--set", "Logo=" + std::to_string(round % 2), quorbinImage.string()});
    };
    auto checkSet = [&](int round) { Expect(quorbinImage, "Logo=" + std::to_string(round % 2)); };

    // A first run of each brings the programs and the images' tables into the cache.
    openAndSave(1);
    setProcess(1);
    mcopyOutAndIn(1);

    const TPairedTimes inProcess = Paired(rounds, openAndSave, mcopyOutAndIn, checkSave);
    const TPairedTimes processes = Paired(rounds, setProcess, mcopyOutAndIn, checkSet);

    // The same disk as a raw image and in each container.
    struct TContainer {
        const char* Title;
        std::vector<std::string> Convert; // qemu-img convert's options
        const char* Extension;
        const char* Target; // of the ratio to the raw image; "" for none
    };
    const std::vector<TContainer> containers = {
        {"qcow2", {"-O", "qcow2"}, "qcow2", "1.3"},
        {"VDI (dynamic)", {"-O", "vdi"}, "vdi", "1.3"},
        {"VMDK (monolithicSparse)",
         {"-O", "vmdk", "-o", "subformat=monolithicSparse"},
         "vmdk",
         "1.3"},
        {"VHDX, through QEMU's view", {"-O", "vhdx"}, "vhdx", ""},
    };
    const fs::path rawImage = scratch / "disk.img";
    MakeImage(rawImage, sample, tools);
    const std::string qemuImg = ToolPath("qemu-img");
    std::vector<fs::path> images = {rawImage};
    for (const TContainer& container : containers) {
        images.push_back(scratch / (std::string("disk.") + container.Extension));
        std::vector<std::string> convert = {"convert", "-q", "-f", "raw"};
        convert.insert(convert.end(), container.Convert.begin(), container.Convert.end());
        convert.insert(convert.end(), {rawImage.string(), images.back().string()});
        tools.Run(qemuImg, convert);
    }
    std::vector<std::function<void(int)>> sets;
    for (const fs::path& image : images)
        sets.push_back([&tools, &quorbin, image](int round) {
            tools.Run(quorbin, {"--set", "Logo=" + std::to_string(round % 2), image.string()});
        });
    auto checkEach = [&](int round) {
        for (const fs::path& image : images)
            Expect(image, "Logo=" + std::to_string(round % 2));
    };
    for (const auto& set : sets)
        set(1);
    const std::vector<std::vector<double>> inContainers = Interleaved(rounds, sets, checkEach);

    PrintTableRow("Open and save in a 2 GB FAT32 image, flushed / fsck.fat -n, mcopy of the file "
                  "out and back in, then the image flushed",
                  inProcess.Measured, inProcess.Yardstick, "%.3g / %.3g", "ms", "1");
    PrintTableRow("quorbin --set in a 2 GB FAT32 image, whole process, flushed / fsck.fat -n and "
                  "the two mcopy runs, then the image flushed",
                  processes.Measured, processes.Yardstick, "%.3g / %.3g", "ms", "1.2");
    for (std::size_t i = 0; i < containers.size(); ++i)
        PrintTableRow(std::string("quorbin --set in a 2 GB FAT32 disk as ") + containers[i].Title +
                          ", whole process / the same disk as a raw image",
                      inContainers[i + 1], inContainers[0], "%.3g / %.3g", "ms",
                      containers[i].Target);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "image_bench: %s\n", error.what());
    return 1;
}
