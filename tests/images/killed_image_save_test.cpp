// A save into a disk image killed at random moments, on FAT12, FAT16 and
// FAT32 volumes in a raw image, a fixed VHD and a dynamic VHD: the volume
// holds the old file or the new one under its name at every moment, no
// worse than lost clusters (or FAT copies differing in the clusters the cut
// save was taking), and the next start leaves it so that fsck.fat finds
// nothing at all.

#include "boot_store.h"
#include "disk_image.h"
#include "disk_images.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace quorbin {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int kRounds = 50; // for each volume in each container
constexpr int kMaxDelayMs = 60;

TBootStore OpenStore(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    if (std::string* error = std::get_if<std::string>(&opened))
        throw std::runtime_error(*error);
    return TBootStore(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
}

// What fsck.fat may find after a killed write of a file: clusters taken in
// the table that no directory entry reaches, the free count of FAT32, and
// (before the next start) FAT copies that differ.
bool NoWorseThanLostClusters(const std::string& report, bool copiesMayDiffer) {
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const bool differingCopies = line.find("FATs differ") != std::string::npos ||
                                     line.find("Using first FAT") != std::string::npos ||
                                     line.find("FAT copies differ") != std::string::npos;
        const bool harmless =
            line.empty() || line.starts_with("fsck.fat ") || line.starts_with("/") ||
            line.find("lost cluster") != std::string::npos ||
            line.find("Reclaimed") != std::string::npos ||
            line.find("Free cluster summary") != std::string::npos ||
            line.find("Leaving filesystem unchanged") != std::string::npos ||
            line.find("Perform changes") != std::string::npos ||
            line.find("files,") != std::string::npos || (copiesMayDiffer && differingCopies);
        if (!harmless)
            return false;
    }
    return true;
}

// fsck.fat -n's report on the volume that starts the file, read where it
// lies: fsck.fat -n only reads.
std::string FsckReport(const fs::path& volume, int& status) {
    std::string report;
    status = ToolStatus("fsck.fat", {"-n", volume.string()}, &report);
    return report;
}

// What fsck.fat says of a volume beyond a clean one's words: it ends with
// status 0 and says nothing but its banner and its summary.
std::string FsckFindings(const fs::path& volume) {
    int status = 0;
    const std::string report = FsckReport(volume, status);
    std::string findings = status == 0 ? "" : "status " + std::to_string(status) + "\n";
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const bool said = line.empty() || line.starts_with("fsck.fat ") ||
                          (line.starts_with(volume.string() + ": ") &&
                           line.find(" files, ") != std::string::npos);
        if (!said)
            findings += line + "\n";
    }
    return findings;
}

enum class TContainer { Raw, FixedVhd, DynamicVhd };

struct TKilledCase {
    const char* Name;
    int FatBits;
    std::uint64_t Kilobytes; // near the least mkfs.fat makes of the type, in clusters of 512 bytes
    TContainer Container;
    friend void PrintTo(const TKilledCase& c, std::ostream* out) { *out << c.Name; }
};

std::vector<TKilledCase> KilledCases() {
    struct TVolumeKind {
        const char* Name;
        int FatBits;
        std::uint64_t Kilobytes;
    };
    const TVolumeKind volumes[] = {{"Fat12", 12, 1440}, {"Fat16", 16, 2560}, {"Fat32", 32, 33792}};
    const std::pair<const char*, TContainer> containers[] = {
        {"Raw", TContainer::Raw},
        {"FixedVhd", TContainer::FixedVhd},
        {"DynamicVhd", TContainer::DynamicVhd},
    };
    static std::vector<std::string> names;
    std::vector<TKilledCase> cases;
    names.reserve(std::size(volumes) * std::size(containers));
    for (const TVolumeKind& volume : volumes)
        for (const auto& [container, kind] : containers) {
            names.push_back(std::string(volume.Name) + container);
            cases.push_back({names.back().c_str(), volume.FatBits, volume.Kilobytes, kind});
        }
    return cases;
}

class KilledImageSave : public ::testing::TestWithParam<TKilledCase> {
protected:
    void SetUp() override {
        const TKilledCase& test = GetParam();
        MakeEmptyImage(raw_, test.Kilobytes * 1024);
        Tool("mkfs.fat", {"-F", std::to_string(test.FatBits), "-s", "1", raw_.string(),
                          std::to_string(test.Kilobytes)});
        PutFile(VolumeAt(raw_, 0), "MSDOS.SYS", Windows98SystemFile());
        if (test.Container == TContainer::Raw)
            fs::copy_file(raw_, image_);
        else
            Tool("qemu-img",
                 {"convert", "-q", "-f", "raw", "-O", "vpc", "-o",
                  test.Container == TContainer::FixedVhd ? "subformat=fixed" : "subformat=dynamic",
                  raw_.string(), image_.string()});
    }
    // A file whose first byte is the volume's, as it stands in the image
    // now: the image itself where the volume lies in it as it is (a fixed
    // VHD's footer after it is no part of it), else a raw copy by QEMU.
    const fs::path& Volume() {
        if (GetParam().Container != TContainer::DynamicVhd)
            return image_;
        fs::remove(raw_);
        Tool("qemu-img",
             {"convert", "-q", "-f", "vpc", "-O", "raw", image_.string(), raw_.string()});
        return raw_;
    }

    TScratchFolder scratch_;
    const fs::path image_ =
        scratch_ / (GetParam().Container == TContainer::Raw ? "win98.img" : "win98.vhd");
    const fs::path raw_ = scratch_ / "volume.raw";
};

TEST_P(KilledImageSave, LeavesTheOldOrTheNewFileAndTheNextStartACleanVolume) {
    // The two texts a save can leave, made by saves that are not killed.
    std::string texts[2];
    for (int delay : {2, 3}) {
        {
            TBootStore store = OpenStore(image_);
            TBootOptions options = store.LoadBootOptions();
            options.BootDelay = delay;
            store.SaveBootOptions(options);
        }
        texts[delay - 2] = GetFile(VolumeAt(Volume(), 0), "MSDOS.SYS");
    }
    ASSERT_NE(texts[0], texts[1]);

    std::mt19937 random(std::random_device{}());
    std::string child = (fs::path(QUORBIN_TEST_BINARY_DIR) / "image_saving_child").string();
    for (int round = 0; round < kRounds; ++round) {
        std::string imageArg = image_.string();
        char* argv[] = {child.data(), imageArg.data(), nullptr};
        pid_t pid = -1;
        std::string temporary = "TMPDIR=" + scratch_.Path().string();
        char* environment[] = {temporary.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environment), 0);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kMaxDelayMs)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself in round " << round;

        // Before any start has put anything right.
        const fs::path& cut = Volume();
        int fsckStatus = 0; // lost clusters end it with 1; the report's lines are what count
        const std::string report = FsckReport(cut, fsckStatus);
        EXPECT_TRUE(NoWorseThanLostClusters(report, true)) << "round " << round << ":\n" << report;
        const std::string found = GetFile(VolumeAt(cut, 0), "MSDOS.SYS");
        ASSERT_TRUE(found == texts[0] || found == texts[1]) << "round " << round << ":\n" << found;

        // The next start leaves nothing for fsck.fat to report, and no file
        // but the store's three.
        OpenStore(image_).LoadBootOptions();
        const fs::path& started = Volume();
        const std::string findings = FsckFindings(started);
        EXPECT_EQ(findings, "") << "after the start that followed round " << round;
        for (const std::string& name : RootNames(VolumeAt(started, 0)))
            EXPECT_TRUE(name == "MSDOS.SYS" || name == "MSDOS.BAK" || name == "MSDOS.INI")
                << "left after round " << round << ": " << name;
        if (!findings.empty())
            break; // one round's report says it; the rest would repeat it
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, KilledImageSave, ::testing::ValuesIn(KilledCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
