// Load and save of the system file: the typical Windows 98 file, and large
// files with [Options] last, each beside a flushed plain copy of the same
// bytes (what the disk alone costs).
#include "boot_store.h"
#include "file_services.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorbin {
namespace {

namespace fs = std::filesystem;

class TScratchDrive {
public:
    explicit TScratchDrive(const std::string& systemFile) {
        std::string pattern = (fs::temp_directory_path() / "quorbin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
        std::ofstream(path_ / kSystemFileName, std::ios::binary) << systemFile;
    }
    ~TScratchDrive() {
        std::error_code ignored; // a scratch folder left behind only takes room
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string Windows98SystemFile() {
    std::ifstream in(fs::path(QUORBIN_SAMPLES) / "win98" / "MSDOS.SYS", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string LargeSystemFile(std::size_t bytes) {
    const std::string padding = ";" + std::string(61, 'x') + "\r\n";
    std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n";
    text.reserve(bytes + 256);
    while (text.size() < bytes)
        text += padding;
    return text + "[Options]\r\nBootMulti=1\r\nBootGUI=1\r\n;end\r\n";
}

std::string SystemFileOfSize(std::int64_t megabytes) {
    return megabytes == 0 ? Windows98SystemFile()
                          : LargeSystemFile(static_cast<std::size_t>(megabytes) << 20);
}

// Argument: size in MB, 0 for the typical Windows 98 file.
void BM_Load(benchmark::State& state) {
    TScratchDrive drive(SystemFileOfSize(state.range(0)));
    TBootStore store(drive.Path());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.LoadBootOptions());
}

void BM_Save(benchmark::State& state) {
    TScratchDrive drive(SystemFileOfSize(state.range(0)));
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
    TScratchDrive drive(SystemFileOfSize(state.range(0)));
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
