// Load and save of the system file: the typical Windows 98 file, and large
// files with [Options] last, each beside a flushed plain copy of the same
// bytes (what the disk alone costs).
#include "boot_store.h"
#include "file_services.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace quorbin {
namespace {

namespace fs = std::filesystem;

using test::LargeSystemFile;
using test::TScratchFolder;
using test::Windows98SystemFile;
using test::WriteBytes;

// A drive folder that holds a system file of the given size in MB, 0 for the
// typical Windows 98 file.
class TScratchDrive : public TScratchFolder {
public:
    explicit TScratchDrive(std::int64_t megabytes) {
        WriteBytes(Path() / kSystemFileName,
                   megabytes == 0 ? Windows98SystemFile()
                                  : LargeSystemFile(static_cast<std::size_t>(megabytes) << 20));
    }
};

// Argument: size in MB, 0 for the typical Windows 98 file.
void BM_Load(benchmark::State& state) {
    TScratchDrive drive(state.range(0));
    TBootStore store(drive.Path());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.LoadBootOptions());
}

void BM_Save(benchmark::State& state) {
    TScratchDrive drive(state.range(0));
    TBootStore store(drive.Path());
    TBootOptions options = store.LoadBootOptions();
    for (auto _ : state) {
        options.BootDelay ^= 1; // a real change every time
        store.SaveBootOptions(options);
    }
}

// Read the file and write it to a new file that is flushed and renamed over
// the copy: what any all-or-nothing save of these bytes has to pay.
void BM_FlushedCopy(benchmark::State& state) {
    TScratchDrive drive(state.range(0));
    const fs::path source = drive.Path() / kSystemFileName;
    const fs::path copy = drive.Path() / "COPY";
    for (auto _ : state) {
        TFileRead read = ReadRegularFile(source);
        if (ReplaceFile(copy, read.Bytes, TFlush::Yes))
            state.SkipWithError("the copy failed");
    }
}

BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlushedCopy)->Arg(0)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorbin

BENCHMARK_MAIN();
