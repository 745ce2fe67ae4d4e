// The store on a real FAT volume, where the DOS attributes are the FAT
// attribute byte: run by run_in_vm.sh inside a small virtual machine with the
// volume mounted as vfat at QUORBIN_FAT_FOLDER. The system file there comes
// with read-only, hidden, system and archive set; this test leaves it saved,
// and the script then checks the volume with mtools.
#include "boot_store.h"
#include "file_services.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorbin {
namespace {

namespace fs = std::filesystem;

fs::path FatFolder() {
    const char* folder = std::getenv("QUORBIN_FAT_FOLDER");
    return folder ? fs::path(folder) : fs::path();
}

// The attribute byte as the kernel's FAT driver gives it, without our code.
std::uint32_t FatAttributes(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint32_t attributes = 0xFFFFFFFF;
    if (fd >= 0) {
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
            attributes = 0xFFFFFFFF;
        ::close(fd);
    }
    return attributes;
}

class FatVolume : public ::testing::Test {
protected:
    void SetUp() override {
        if (FatFolder().empty())
            GTEST_SKIP() << "QUORBIN_FAT_FOLDER names no mounted FAT volume";
    }
};

TEST_F(FatVolume, LoadClearsTheAttributeByteAndSaveSetsExactlyTheProtection) {
    const fs::path systemFile = FatFolder() / "MSDOS.SYS";
    const std::string original = test::ReadBytes(systemFile);
    ASSERT_EQ(FatAttributes(systemFile), 0x27u) << "the volume was made with R, H, S and A";
    EXPECT_EQ(ReadFileAttributes(systemFile), 0x27u);

    TBootStore store(FatFolder());
    TBootLoad load = store.Load();
    EXPECT_EQ(load.ReadProblem, std::nullopt);
    EXPECT_EQ(FatAttributes(systemFile), 0u);
    EXPECT_EQ(test::ReadBytes(FatFolder() / "MSDOS.BAK"), original);

    load.Options.BootMenu = true;
    load.Options.BootMenuDelay = 7;
    store.SaveBootOptions(load.Options, load.Stamp);
    EXPECT_EQ(FatAttributes(systemFile), 0x27u);
    EXPECT_EQ(ReadFileAttributes(systemFile), 0x27u);
    EXPECT_EQ(test::ReadBytes(FatFolder() / "MSDOS.INI"), original);
    std::optional<TOptionsReading> saved = store.ReadOptions(); // touches no attribute
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Options, load.Options);
}

TEST_F(FatVolume, ASaveRemovesLeftoversButNotTheFileOfARunningSave) {
    const fs::path drive = FatFolder() / "LEFTOVER";
    fs::create_directory(drive);
    test::WriteBytes(drive / "MSDOS.SYS", "[Options]\r\nLogo=1\r\n");
    test::WriteBytes(drive / "~QB0DEAD.TMP", "left by a killed save");
    test::WriteBytes(drive / "~QB0C0DE.TMP", "being written");
    int held = ::open((drive / "~QB0C0DE.TMP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TBootStore store(drive);
    store.SaveBootOptions(store.LoadBootOptions());
    ::close(held);
    EXPECT_FALSE(fs::exists(drive / "~QB0DEAD.TMP"));
    EXPECT_TRUE(fs::exists(drive / "~QB0C0DE.TMP"));
    fs::remove_all(drive);
}

} // namespace
} // namespace quorbin
