// A save killed at any moment leaves the system file exactly as it was or
// exactly as saved, and the temporary file it may leave behind is one the
// next save recognises and removes.
#include "boot_store.h"
#include "file_services.h"
#include "killed_save_records.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {
namespace {

using test::ReadBytes;
using test::TScratchFolder;
using test::WriteBytes;

namespace fs = std::filesystem;

constexpr std::size_t kLargeFileBytes = 16u << 20;
constexpr int kKills = 200;

pid_t StartSavingChild(const fs::path& drive) {
    pid_t child = ::fork();
    if (child == 0) {
        ::execl(QUORBIN_SAVING_CHILD, QUORBIN_SAVING_CHILD, drive.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

std::vector<std::string> Leftovers(const fs::path& drive) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive)) {
        std::string name = entry.path().filename().string();
        if (name != "MSDOS.SYS" && name != "MSDOS.INI")
            names.push_back(name);
    }
    return names;
}

TEST(KilledSave, LeavesTheOldOrTheNewFileAndARecognisedTemporary) {
    TScratchFolder drive;
    TBootStore store(drive.Path());
    WriteBytes(store.SystemFile(), test::LargeSystemFile(kLargeFileBytes));
    store.SaveBootOptions(test::RecordB());
    const std::string bytesB = ReadBytes(store.SystemFile());
    const auto started = std::chrono::steady_clock::now();
    store.SaveBootOptions(test::RecordA());
    const auto saveTime = std::chrono::steady_clock::now() - started;
    const std::string bytesA = ReadBytes(store.SystemFile());
    ASSERT_NE(bytesA, bytesB);

    // Kill anywhere within the first two saves (one to each record), start-up included.
    const auto window =
        std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 2).count() + 20000;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<long> moment(0, window);
    int sawOld = 0, sawNew = 0, sawTemporary = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        pid_t child = StartSavingChild(drive.Path());
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;

        const std::string bytes = ReadBytes(store.SystemFile());
        ASSERT_TRUE(bytes == bytesA || bytes == bytesB)
            << "after kill " << kill << " the system file is neither the old nor the new one";
        const std::string copy = ReadBytes(store.SaveCopy());
        ASSERT_TRUE(copy == bytesA || copy == bytesB) << "after kill " << kill;
        (bytes == bytesA ? sawOld : sawNew)++;
        for (const std::string& name : Leftovers(drive.Path())) {
            ASSERT_TRUE(IsTemporaryFileName(name)) << name;
            ++sawTemporary;
        }
    }
    // The kills did land inside saves, at both of the saves' states.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawTemporary, 0);

    store.SaveBootOptions(test::RecordA());
    EXPECT_EQ(Leftovers(drive.Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(store.SystemFile()), bytesA);
}

} // namespace
} // namespace quorbin
