// Holders of an image that take no lock: a loop device attached to it and
// a process that has it open for writing. An image to be written is
// refused naming them; one to be shown opens beside them.
#include "image_disk.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint64_t kImageBytes = 1024 * 1024;

// A child process named `name` holding `path` open with `flags` until this
// ends.
class THoldingChild {
public:
    // Two pipes keep the processes in step. The child answers on the first once it has tried the
    // open, and the constructor waits for that, so a test never looks before the image is held.
    // The second carries no data: its closing tells the child to end. The name must fit the 15
    // characters Linux keeps for a thread.
    THoldingChild(const fs::path& path, int flags, const char* name) {
        int ready[2], done[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(done, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]); // else the end below never comes
            // Opened after the fork, so the descriptor belongs to the child alone and the parent
            // is not a holder too.
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            ::prctl(PR_SET_NAME, name);
            // Sent after the name is set, so when the parent has read the answer both the open
            // file and the name are in place.
            const char answer = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char end;
            (void)!::read(done[0], &end, 1); // until the parent's end closes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        // The parent's write end stays open for the life of this object. The child blocks on the
        // other side until it closes.
        end_ = done[1];
        // Starts as 'n', so a child that dies without answering also fails the second check.
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y') << "the child could not open the image";
        ::close(ready[0]);
    }
    // The order matters. The child ends only when the pipe closes, so waiting for it first would
    // never return.
    ~THoldingChild() {
        ::close(end_);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    THoldingChild(const THoldingChild&) = delete;
    THoldingChild& operator=(const THoldingChild&) = delete;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int end_ = -1;
};

// Gives the reason an open was refused, or nullopt if it succeeded. The opened disk is local and
// let go on return, so two calls in a row do not get in each other's way.
std::optional<std::string> Refusal(const fs::path& image, TImageAccess access) {
    auto opened = OpenImageDisk(image, access, std::chrono::milliseconds(100));
    if (std::string* refused = std::get_if<std::string>(&opened))
        return *refused;
    return std::nullopt;
}

struct THolderCase {
    const char* Name;
    // Passed to open() in the child, which adds O_CLOEXEC.
    int Flags;
    bool RefusesWriting;
};

void PrintTo(const THolderCase& holder, std::ostream* out) {
    *out << holder.Name;
}

class ImageHolderTest : public ::testing::TestWithParam<THolderCase> {};

TEST_P(ImageHolderTest, AProcessWritingTheImageIsNamedAndAReaderIsLetBe) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    WriteBytes(image, std::string(kImageBytes, '\0'));
    // Held through another name of the same file: found by its inode.
    const fs::path otherName = scratch / "other name.img";
    fs::create_hard_link(image, otherName);
    // Declared after the scratch folder and so destroyed before it: the child is gone by the time
    // the folder is cleaned up.
    THoldingChild child(otherName, GetParam().Flags, "fusefat");
    const std::optional<std::string> refused = Refusal(image, TImageAccess::ReadWrite);
    if (GetParam().RefusesWriting)
        EXPECT_EQ(refused, "'" + image.string() + "' is open for writing by process " +
                               std::to_string(child.Pid()) + " (fusefat)");
    else
        EXPECT_EQ(refused, std::nullopt);
    // Holds in all three rows: opening to read goes ahead even beside a process that writes.
    EXPECT_EQ(Refusal(image, TImageAccess::Read), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Holders, ImageHolderTest,
                         ::testing::Values(THolderCase{"Writing", O_RDWR, true},
                                           THolderCase{"WritingOnly", O_WRONLY, true},
                                           THolderCase{"Reading", O_RDONLY, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageHolder, AQemuFormatImageOpenForWritingIsRefusedBeforeQemuStarts) {
    const std::string qemuImg = FindTool("qemu-img");
    if (qemuImg.empty() || FindTool("qemu-storage-daemon").empty())
        GTEST_SKIP() << "needs qemu-img and qemu-storage-daemon";
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    // A real qcow2 made by qemu-img, with HOME pointed at the scratch folder so that no user
    // settings are picked up.
    const TToolResult made = RunTool(qemuImg, {"create", "-q", "-f", "qcow2", image.string(), "1M"},
                                     {"LC_ALL=C", "HOME=" + scratch.Path().string()}, 4096);
    ASSERT_EQ(made.ExitStatus, 0) << made.Errors;
    THoldingChild child(image, O_RDWR, "fusefat");
    // The whole text is compared, so a refusal worded by QEMU would not pass for this program's
    // own.
    EXPECT_EQ(Refusal(image, TImageAccess::ReadWrite),
              "'" + image.string() + "' is open for writing by process " +
                  std::to_string(child.Pid()) + " (fusefat)");
}

// A loop device attached to the image, through another name of the file;
// detached again at the end.
class TLoopDevice {
public:
    // Does not fail the test when nothing can be attached. It leaves the device name empty and the
    // cause in why_, and the caller decides to skip.
    explicit TLoopDevice(const fs::path& path) {
        // The second path is tried because the system folders are often missing from an ordinary
        // user's PATH.
        losetup_ = FindTool("losetup");
        if (losetup_.empty() && fs::exists("/usr/sbin/losetup"))
            losetup_ = "/usr/sbin/losetup";
        if (losetup_.empty())
            return;
        // losetup picks a free device and prints its name, which is the only way to learn which
        // one to detach later.
        const TToolResult attached = RunTool(losetup_, {"--find", "--show", path.string()},
                                             {"LC_ALL=C"}, 4096, std::chrono::seconds(20));
        if (attached.ExitStatus == 0 && attached.Output.starts_with("/dev/loop")) {
            // The printed name ends in a newline, so "/dev/loop0\n" is kept as "/dev/loop0". It is
            // compared with the refusal's text and passed back to losetup.
            device_ = attached.Output;
            while (!device_.empty() && device_.back() == '\n')
                device_.pop_back();
        } else {
            why_ = attached.Errors;
        }
    }
    // Detaches only what this object attached. A failure is reported because the device would
    // otherwise outlive the test.
    ~TLoopDevice() {
        if (device_.empty())
            return;
        const TToolResult detached =
            RunTool(losetup_, {"-d", device_}, {"LC_ALL=C"}, 4096, std::chrono::seconds(20));
        EXPECT_EQ(detached.ExitStatus, 0) << detached.Errors;
    }
    TLoopDevice(const TLoopDevice&) = delete;
    TLoopDevice& operator=(const TLoopDevice&) = delete;
    const std::string& Device() const { return device_; }
    const std::string& Why() const { return why_; }

private:
    std::string losetup_;
    std::string device_;
    // The reason that stands when the constructor returns early, before any attempt.
    std::string why_ = "no losetup";
};

TEST(ImageHolder, AnImageAttachedToALoopDeviceIsRefusedForWritingAndStillShown) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    WriteBytes(image, std::string(kImageBytes, '\0'));
    const fs::path otherName = scratch / "attached.img";
    fs::create_hard_link(image, otherName);
    // Declared after the scratch folder, so the device is detached before the folder holding its
    // file goes away.
    TLoopDevice loop(otherName);
    if (loop.Device().empty())
        GTEST_SKIP() << "no loop device can be attached here: " << loop.Why();
    EXPECT_EQ(Refusal(image, TImageAccess::ReadWrite),
              "'" + image.string() + "' is attached to " + loop.Device());
    EXPECT_EQ(Refusal(image, TImageAccess::Read), std::nullopt);
}

} // namespace
} // namespace quorbin
