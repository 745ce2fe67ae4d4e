// The order of the image lock's steps, against a program that starts at
// the same moment: this program replaces the C library's fcntl, and lets
// a second holder (following QEMU's way: its locks first, then a look at
// others') run in between any two of our lock calls. Whichever the moment,
// at least one of the two sees the other.
#include "image_lock.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs before our lock call number `At` (from 0); counts them all.
struct THook {
    int At = -1;
    int Calls = 0;
    std::function<void()> Run;
};
THook hook;

} // namespace

extern "C" int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    if (command == F_OFD_SETLK || command == F_OFD_GETLK) {
        if (hook.Calls++ == hook.At && hook.Run)
            hook.Run();
    }
    return static_cast<int>(::syscall(SYS_fcntl, fd, command, argument));
}

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

long OneByteLock(int fd, int command, short type, off_t byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    const long result = ::syscall(SYS_fcntl, fd, command, &lock);
    if (command == F_OFD_GETLK)
        return result == 0 && lock.l_type != F_UNLCK;
    return result;
}

// QEMU opening an image for writing: shared locks on "uses reading",
// "uses writing", "forbids writing", then a look for anyone on "uses
// writing", "forbids reading", "forbids writing". Whether it saw another.
bool QemuWriterSeesAnother(int fd) {
    for (off_t byte : {100, 101, 201})
        if (OneByteLock(fd, F_OFD_SETLK, F_RDLCK, byte) != 0)
            return true;
    for (off_t byte : {101, 200, 201})
        if (OneByteLock(fd, F_OFD_GETLK, F_WRLCK, byte) != 0)
            return true;
    return false;
}

class ImageLockOrderTest : public ::testing::TestWithParam<TImageAccess> {};

TEST_P(ImageLockOrderTest, OfTwoStartingAtOnceAtLeastOneSeesTheOther) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    WriteBytes(image, std::string(64 * 1024, '\0'));
    hook = {};
    {
        auto alone = TImageLock::Take(image, "'disk.img'", GetParam());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<TImageLock>>(alone));
    }
    const int calls = hook.Calls;
    ASSERT_GT(calls, 0);
    for (int at = 0; at <= calls; ++at) {
        SCOPED_TRACE("the other starts before our lock call " + std::to_string(at));
        int other = -1;
        bool otherSaw = false;
        hook = {at, 0, [&] {
                    other = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
                    otherSaw = QemuWriterSeesAnother(other);
                }};
        auto taken = TImageLock::Take(image, "'disk.img'", GetParam());
        if (at == calls) { // after our last call: the other comes once we hold it
            other = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
            otherSaw = QemuWriterSeesAnother(other);
        }
        hook = {};
        ASSERT_GE(other, 0);
        const bool weSaw = std::holds_alternative<std::string>(taken);
        EXPECT_TRUE(weSaw || otherSaw) << "both went ahead, each unaware of the other";
        ::close(other);
    }
}

INSTANTIATE_TEST_SUITE_P(Access, ImageLockOrderTest,
                         ::testing::Values(TImageAccess::ReadWrite, TImageAccess::Read),
                         [](const auto& info) {
                             return info.param == TImageAccess::ReadWrite ? "Writer" : "Reader";
                         });

} // namespace
} // namespace quorbin
