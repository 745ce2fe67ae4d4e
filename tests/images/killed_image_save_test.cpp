// A save into a disk image killed at random moments, in a raw image and in
// a dynamic VHD: the volume holds the old file or the new one under its name
// at every moment, no worse than lost clusters (or FAT copies differing in
// the clusters the cut save was taking), and the next start cleans up.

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

constexpr int kRounds = 150;
constexpr int kMaxDelayMs = 60;
constexpr std::uint64_t kFloppySectors = 2880;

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

// The container the save writes through, and how the test reads the
// volume's bytes back out of it.
struct TContainer {
    const char* Name;
    bool DynamicVhd;
    friend void PrintTo(const TContainer& c, std::ostream* out) { *out << c.Name; }
};

class KilledImageSave : public ::testing::TestWithParam<TContainer> {
protected:
    void SetUp() override {
        MakeEmptyImage(raw_, kFloppySectors * kSector);
        MakeFat(raw_, 0, kFloppySectors, 12);
        PutFile(VolumeAt(raw_, 0), "MSDOS.SYS", Windows98SystemFile());
        if (GetParam().DynamicVhd) {
            Tool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "vpc", "-o", "subformat=dynamic",
                              raw_.string(), image_.string()});
        } else {
            fs::copy_file(raw_, image_);
        }
    }
    // The volume's bytes as they stand in the image now, as a raw copy.
    const fs::path& Raw() {
        fs::remove(raw_);
        if (GetParam().DynamicVhd)
            Tool("qemu-img",
                 {"convert", "-q", "-f", "vpc", "-O", "raw", image_.string(), raw_.string()});
        else
            fs::copy_file(image_, raw_);
        return raw_;
    }

    TScratchFolder scratch_;
    const fs::path image_ = scratch_ / (GetParam().DynamicVhd ? "win98.vhd" : "win98.img");
    const fs::path raw_ = scratch_ / "volume.raw";
};

TEST_P(KilledImageSave, LeavesTheOldOrTheNewFileAndAtWorstLostClusters) {
    // The two texts a save can leave, made by saves that are not killed.
    std::string texts[2];
    for (int delay : {2, 3}) {
        {
            TBootStore store = OpenStore(image_);
            TBootOptions options = store.LoadBootOptions();
            options.BootDelay = delay;
            store.SaveBootOptions(options);
        }
        texts[delay - 2] = GetFile(VolumeAt(Raw(), 0), "MSDOS.SYS");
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
        const std::string cut = CheckVolume(Raw(), 0, kFloppySectors);
        EXPECT_TRUE(NoWorseThanLostClusters(cut, true)) << "round " << round << ":\n" << cut;
        const std::string found = GetFile(VolumeAt(raw_, 0), "MSDOS.SYS");
        ASSERT_TRUE(found == texts[0] || found == texts[1]) << "round " << round << ":\n" << found;
        for (const std::string& name : RootNames(VolumeAt(raw_, 0)))
            EXPECT_TRUE(name == "MSDOS.SYS" || name == "MSDOS.BAK" || name == "MSDOS.INI")
                << "left in round " << round << ": " << name;

        // The next start makes the FAT copies equal again.
        OpenStore(image_).LoadBootOptions();
        const std::string after = CheckVolume(Raw(), 0, kFloppySectors);
        EXPECT_TRUE(NoWorseThanLostClusters(after, false)) << "round " << round << ":\n" << after;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledImageSave,
                         ::testing::Values(TContainer{"Raw", false},
                                           TContainer{"DynamicVhd", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
