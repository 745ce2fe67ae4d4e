// The kernel's side of the exchange with Quorbin (see kernel_exchange.h):
// run by run_in_vm.sh inside the virtual machine, with each exchanged volume
// mounted as vfat at QUORBIN_EXCHANGE_FOLDER/<name> and the typical Windows
// 98 file at QUORBIN_TYPICAL_FILE. Only the kernel's FAT driver reads and
// writes here; no code of Quorbin's touches the volumes.
#include "kernel_exchange.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kProtection = 0x27; // read-only, hidden, system, archive

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The attribute byte as the kernel's FAT driver gives it; a message on failure.
std::uint32_t KernelAttributes(const fs::path& path) {
    std::uint32_t attributes = 0xFFFFFFFF;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        ADD_FAILURE() << "cannot read the attributes of " << path << ": " << std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return attributes;
}

void SetKernelAttributes(const fs::path& path, std::uint32_t attributes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    EXPECT_EQ(::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes), 0)
        << "cannot set the attributes of " << path << ": " << std::strerror(errno);
    ::close(fd);
}

// What the kernel must read after a save by Quorbin that found `found`.
void ExpectSavedBy(const fs::path& volume, const std::string& found) {
    const std::string saved = SavedOver(found);
    ASSERT_FALSE(saved.empty()) << "the file found holds " << kLineBefore << " not exactly once";
    EXPECT_EQ(ReadBytes(volume / "MSDOS.SYS"), saved);
    EXPECT_EQ(KernelAttributes(volume / "MSDOS.SYS"), kProtection);
    for (const char* copy : {"MSDOS.BAK", "MSDOS.INI"})
        EXPECT_EQ(ReadBytes(volume / copy), found) << copy;
}

class KernelExchange : public testing::TestWithParam<TExchangeVolume> {
protected:
    void SetUp() override {
        if (Environment("QUORBIN_EXCHANGE_FOLDER").empty() ||
            Environment("QUORBIN_TYPICAL_FILE").empty())
            GTEST_SKIP() << "no exchanged volumes mounted (run_in_vm.sh mounts them)";
        typical_ = ReadBytes(Environment("QUORBIN_TYPICAL_FILE"));
        ASSERT_FALSE(typical_.empty());
    }
    fs::path Volume() const {
        return fs::path(Environment("QUORBIN_EXCHANGE_FOLDER")) / GetParam().Name;
    }
    std::string typical_;
};

TEST_P(KernelExchange, ReadsWhatQuorbinSaved) {
    ExpectSavedBy(Volume(), typical_);
}

TEST_P(KernelExchange, WritesASystemFileOfItsOwn) {
    const fs::path systemFile = Volume() / "MSDOS.SYS";
    SetKernelAttributes(systemFile, 0x20); // read-only would refuse the write
    const std::string text = KernelWrittenText(typical_);
    const int fd = ::open(systemFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::fsync(fd), 0);
    ::close(fd);
    SetKernelAttributes(systemFile, kProtection);
    EXPECT_EQ(KernelAttributes(systemFile), kProtection);
    EXPECT_EQ(ReadBytes(systemFile), text);
}

TEST_P(KernelExchange, ReadsQuorbinsSaveOverItsOwnFile) {
    ExpectSavedBy(Volume(), KernelWrittenText(typical_));
}

INSTANTIATE_TEST_SUITE_P(Volumes, KernelExchange, testing::ValuesIn(kExchangeVolumes),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
