// Load and save of the system file, each paired round by round with what the
// disk alone costs for the same bytes: the typical Windows 98 file against
// the plain file calls that any program doing the same job must make, and
// large files with [Options] last against a flushed copy; and the large
// sizes against each other, to show that the cost grows with the size alone.
#include "boot_store.h"
#include "paired.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quorbin {
namespace {

namespace fs = std::filesystem;

using bench::RunPaired;
using test::LargeSystemFile;
using test::TScratchFolder;
using test::Windows98SystemFile;
using test::WriteBytes;

constexpr int kTypicalRounds = 200;
constexpr int kOneMegabyteRounds = 40;
constexpr int kSixteenMegabyteRounds = 15;

// A drive folder that holds a system file of the given size in MB, 0 for the
// typical Windows 98 file.
class TScratchDrive : public TScratchFolder {
public:
    explicit TScratchDrive(std::int64_t megabytes) {
        WriteBytes(SystemFile(), megabytes == 0
                                     ? Windows98SystemFile()
                                     : LargeSystemFile(static_cast<std::size_t>(megabytes) << 20));
    }
    fs::path SystemFile() const { return *this / kSystemFileName; }
};

void Check(bool done, const char* what) {
    if (!done)
        throw std::runtime_error(std::string("the yardstick failed to ") + what);
}

// The plain calls: open, read whole, close.
std::string PlainRead(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "open the file");
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        Check(n > 0, "read the file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Writes a new file beside the target and renames it over the target;
// flushed, the file and then its folder, when asked.
void PlainReplace(const fs::path& target, const std::string& bytes, bool flush) {
    const fs::path temporary = target.parent_path() / "PLAIN.TMP";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "create the file");
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "write the file");
    Check(!flush || ::fsync(fd) == 0, "flush the file");
    ::close(fd);
    Check(::rename(temporary.c_str(), target.c_str()) == 0, "rename the file");
    if (flush) {
        const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        Check(folder >= 0 && ::fsync(folder) == 0, "flush the folder");
        ::close(folder);
    }
}

std::string SizeName(std::int64_t megabytes) {
    return megabytes == 0 ? "typical Windows 98 file" : std::to_string(megabytes) + " MB";
}

// Load: read the file and keep a copy of it, the copy not flushed.
void BM_LoadAgainstPlainCalls(benchmark::State& state) {
    TScratchDrive drive(state.range(0));
    TBootStore store(drive.Path());
    RunPaired(
        state, "Load, " + SizeName(state.range(0)) + " / plain read and copy", 0,
        [&] { benchmark::DoNotOptimize(store.LoadBootOptions()); },
        [&] { PlainReplace(drive / kStartCopyName, PlainRead(drive.SystemFile()), false); });
}

// Save of the typical file: read, the copy, and the flushed replacement.
void BM_SaveAgainstPlainCalls(benchmark::State& state) {
    TScratchDrive drive(0);
    TBootStore store(drive.Path());
    TBootOptions options = store.LoadBootOptions();
    RunPaired(
        state, "Save, typical Windows 98 file / plain read, copy and flushed write", 0,
        [&] {
            options.BootDelay ^= 1; // a real change every time
            store.SaveBootOptions(options);
        },
        [&] {
            const std::string bytes = PlainRead(drive.SystemFile());
            PlainReplace(drive / kSaveCopyName, bytes, false);
            PlainReplace(drive.SystemFile(), bytes, true);
        });
}

void BM_SaveAgainstFlushedCopy(benchmark::State& state) {
    TScratchDrive drive(state.range(0));
    TBootStore store(drive.Path());
    TBootOptions options = store.LoadBootOptions();
    RunPaired(
        state, "Save, " + SizeName(state.range(0)) + " / flushed copy", state.range(1),
        [&] {
            options.BootDelay ^= 1;
            store.SaveBootOptions(options);
        },
        [&] { PlainReplace(drive / "COPY", PlainRead(drive.SystemFile()), true); });
}

// The same action on 16 MB and on 1 MB.
void BM_SixteenAgainstOneMegabyte(benchmark::State& state) {
    const bool save = state.range(0) == 1;
    TScratchDrive large(16), small(1);
    TBootStore largeStore(large.Path()), smallStore(small.Path());
    TBootOptions options = smallStore.LoadBootOptions();
    auto act = [&](const TBootStore& store) {
        if (save) {
            options.BootDelay ^= 1;
            store.SaveBootOptions(options);
        } else {
            benchmark::DoNotOptimize(store.LoadBootOptions());
        }
    };
    RunPaired(
        state, std::string(save ? "Save" : "Load") + ", 16 MB / 1 MB", 20, [&] { act(largeStore); },
        [&] { act(smallStore); });
}

BENCHMARK(BM_LoadAgainstPlainCalls)->Arg(0)->Iterations(kTypicalRounds);
BENCHMARK(BM_SaveAgainstPlainCalls)->Iterations(kTypicalRounds);
BENCHMARK(BM_LoadAgainstPlainCalls)->Arg(1)->Iterations(kOneMegabyteRounds);
BENCHMARK(BM_LoadAgainstPlainCalls)->Arg(16)->Iterations(kSixteenMegabyteRounds);
BENCHMARK(BM_SaveAgainstFlushedCopy)->Args({1, 0})->Iterations(kOneMegabyteRounds);
BENCHMARK(BM_SaveAgainstFlushedCopy)->Args({16, 3})->Iterations(kSixteenMegabyteRounds);
BENCHMARK(BM_SixteenAgainstOneMegabyte)->Arg(0)->Iterations(kSixteenMegabyteRounds);
BENCHMARK(BM_SixteenAgainstOneMegabyte)->Arg(1)->Iterations(kSixteenMegabyteRounds);

} // namespace
} // namespace quorbin

BENCHMARK_MAIN();
