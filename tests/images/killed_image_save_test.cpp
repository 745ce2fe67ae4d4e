// A save into a disk image killed at random moments, mtools and all: the
// next start finds the old file or the new one, and the volume no worse than
// a killed mcopy leaves it.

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

constexpr int kRounds = 40;
constexpr int kMaxDelayMs = 600;
constexpr std::uint64_t kFloppySectors = 2880;

TBootStore OpenStore(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    if (std::string* error = std::get_if<std::string>(&opened))
        throw std::runtime_error(*error);
    return TBootStore(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
}

// What fsck.fat may find after a killed write of a file: clusters taken in
// the table that no directory entry reaches, and the free count of FAT32.
bool OnlyLostClusters(const std::string& report) {
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const bool harmless = line.empty() || line.starts_with("fsck.fat ") ||
                              line.starts_with("/") ||
                              line.find("lost cluster") != std::string::npos ||
                              line.find("Reclaimed") != std::string::npos ||
                              line.find("Free cluster summary") != std::string::npos ||
                              line.find("Leaving filesystem unchanged") != std::string::npos ||
                              line.find("Perform changes") != std::string::npos ||
                              line.find("files,") != std::string::npos;
        if (!harmless)
            return false;
    }
    return true;
}

TEST(KilledImageSave, LeavesTheOldOrTheNewFileAndAVolumeNoWorseThanAKilledCopy) {
    TScratchFolder scratch;
    const fs::path image = scratch / "win98.img";
    MakeEmptyImage(image, kFloppySectors * kSector);
    MakeFat(image, 0, kFloppySectors, 12);
    PutFile(VolumeAt(image, 0), "MSDOS.SYS", Windows98SystemFile());

    // The two texts a save can leave, made by saves that are not killed.
    std::string texts[2];
    for (int delay : {2, 3}) {
        TBootStore store = OpenStore(image);
        TBootOptions options = store.LoadBootOptions();
        options.BootDelay = delay;
        store.SaveBootOptions(options);
        texts[delay - 2] = GetFile(VolumeAt(image, 0), "MSDOS.SYS");
    }
    ASSERT_NE(texts[0], texts[1]);

    std::mt19937 random(std::random_device{}());
    std::string child = (fs::path(QUORBIN_TEST_BINARY_DIR) / "image_saving_child").string();
    for (int round = 0; round < kRounds; ++round) {
        std::string imageArg = image.string();
        char* argv[] = {child.data(), imageArg.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        // Its temporary folders, left by each kill, go with the scratch folder.
        std::string temporary = "TMPDIR=" + scratch.Path().string();
        char* environment[] = {temporary.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, child.c_str(), nullptr, &attributes, argv, environment), 0);
        posix_spawnattr_destroy(&attributes);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kMaxDelayMs)(random)));
        ::kill(-pid, SIGKILL); // the saver and the mtools program it runs
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself in round " << round;
        // The mtools program it ran may still be on its way out, holding a
        // copy of the image's lock until it is gone.
        // (A zombie that nobody reaps counts as there, without any lock: so
        // the wait is bounded.)
        for (int wait = 0; wait < 2000 && ::kill(-pid, 0) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const std::string report = CheckVolume(image, 0, kFloppySectors);
        EXPECT_TRUE(OnlyLostClusters(report)) << "round " << round << ":\n" << report;
        // The next start puts right what the killed save left.
        TBootStore store = OpenStore(image);
        store.LoadBootOptions();
        const std::string now = GetFile(VolumeAt(image, 0), "MSDOS.SYS");
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << "round " << round << ":\n" << now;
        for (const std::string& name : RootNames(VolumeAt(image, 0)))
            EXPECT_TRUE(name == "MSDOS.SYS" || name == "MSDOS.BAK" || name == "MSDOS.INI")
                << "left behind in round " << round << ": " << name;
    }
}

} // namespace
} // namespace quorbin
