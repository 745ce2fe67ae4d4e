// quorbin --set and --show on images in QEMU's own formats, run as a user
// runs them: two --set at once take turns as on a raw image, and --show
// reads beside a QEMU that only reads the image, and as a user who may
// only read it.
#include "disk_images.h"
#include "ordinary_user.h"
#include "program_run.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kSectors = 32 * 1024 * 1024 / kSector;

// A raw disk with one FAT16 partition holding the Windows 98 system file.
fs::path MakeRawImage(const fs::path& folder) {
    const fs::path raw = folder / "made.img";
    MakeEmptyImage(raw, (kStart + kSectors) * kSector);
    WriteTable(raw, 0, {{0x80, 0x06, kStart, kSectors}});
    MakeFat(raw, kStart, kSectors, 16);
    PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", Windows98SystemFile());
    return raw;
}

fs::path Converted(const fs::path& raw, const std::string& format) {
    const fs::path image = raw.parent_path() / ("win98." + format);
    Tool("qemu-img", {"convert", "-f", "raw", "-O", format, raw.string(), image.string()});
    return image;
}

// The system file inside an image of any format, read by QEMU's and
// mtools' own tools.
std::string SystemFileOf(const fs::path& image, const fs::path& scratch) {
    const fs::path raw = scratch / "read back.img";
    Tool("qemu-img", {"convert", "-O", "raw", image.string(), raw.string()});
    std::string text = GetFile(VolumeAt(raw, kStart), "MSDOS.SYS");
    fs::remove(raw);
    return text;
}

bool HaveQemu() {
    return !FindTool("qemu-img").empty() && !FindTool("qemu-storage-daemon").empty() &&
           ::access("/dev/fuse", R_OK | W_OK) == 0;
}

class ImageTurnsTest : public ::testing::TestWithParam<const char*> {};

// Both --set of a round are started together; the second waits for the
// first's turn, and both keys are kept. Two rounds run at a time, each on
// its own copy of the image.
TEST_P(ImageTurnsTest, TwoSetsAtOnceBothSucceedAndKeepBothKeys) {
    if (!HaveQemu())
        GTEST_SKIP() << "needs qemu-img, qemu-storage-daemon and FUSE";
    constexpr int kRounds = 50;
    constexpr int kAtATime = 2;
    TScratchFolder scratch;
    const fs::path fresh = Converted(MakeRawImage(scratch.Path()), GetParam());
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; round += kAtATime) {
        std::vector<fs::path> images;
        std::vector<TProgramRun> runs(2 * kAtATime);
        std::vector<std::thread> threads;
        for (int i = 0; i < kAtATime; ++i) {
            images.push_back(scratch / ("round " + std::to_string(i) + "." + GetParam()));
            fs::copy_file(fresh, images.back(), fs::copy_options::overwrite_existing);
        }
        for (int i = 0; i < kAtATime; ++i) {
            const std::string image = images[i].string();
            threads.emplace_back([&runs, i, image] {
                runs[2 * i] = RunProgram({"--set", "Logo=0", image});
            });
            threads.emplace_back([&runs, i, image] {
                runs[2 * i + 1] = RunProgram({"--set", "BootDelay=5", image});
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < kAtATime; ++i) {
            SCOPED_TRACE("round " + std::to_string(round + i));
            ASSERT_EQ(runs[2 * i].Status, 0) << runs[2 * i].Err;
            ASSERT_EQ(runs[2 * i + 1].Status, 0) << runs[2 * i + 1].Err;
            const std::string saved = SystemFileOf(images[i], scratch.Path());
            ASSERT_NE(saved.find("\r\nLogo=0\r\n"), std::string::npos);
            ASSERT_NE(saved.find("\r\nBootDelay=5\r\n"), std::string::npos);
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    RecordProperty("milliseconds", static_cast<int>(took.count()));
    std::printf("%d rounds on %s took %lld ms\n", kRounds, GetParam(),
                static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageTurnsTest, ::testing::Values("qcow2", "vdi", "vmdk", "vhdx"),
                         [](const auto& info) { return std::string(info.param); });

// qemu-io holding an image open for reading only until its input ends.
class TQemuReading {
public:
    TQemuReading(const fs::path& image, const std::string& format) {
        EXPECT_EQ(::pipe2(input_, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input_[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string program = FindTool("qemu-io");
        std::vector<std::string> args = {program, "-r", "-f", format, image.string()};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        char* noEnvironment[] = {nullptr};
        EXPECT_EQ(
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), noEnvironment),
            0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input_[0]);
        // Until it has the image: its lock on QEMU's "reading" byte.
        for (int tries = 0; tries < 500 && !Reading(image); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Reading(image)) << "qemu-io never took the image";
    }
    ~TQemuReading() {
        ::close(input_[1]); // end of input: qemu-io quits
        ::waitpid(pid_, nullptr, 0);
    }
    TQemuReading(const TQemuReading&) = delete;
    TQemuReading& operator=(const TQemuReading&) = delete;

private:
    static bool Reading(const fs::path& image) {
        const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 100;
        probe.l_len = 1;
        const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }
    int input_[2] = {-1, -1};
    pid_t pid_ = -1;
};

struct TShowCase {
    const char* Name;
    const char* Format; // "raw": the image as made
    bool BesideQemuReading;
    bool AsUserWhoMayOnlyRead;
};

void PrintTo(const TShowCase& show, std::ostream* out) {
    *out << show.Name;
}

class ImageShowTest : public ::testing::TestWithParam<TShowCase> {};

TEST_P(ImageShowTest, ShowReadsTheSettings) {
    if (!HaveQemu() || FindTool("qemu-io").empty())
        GTEST_SKIP() << "needs QEMU's tools and FUSE";
    TScratchFolder scratch;
    const fs::path raw = MakeRawImage(scratch.Path());
    const std::string format = GetParam().Format;
    const fs::path image = format == "raw" ? raw : Converted(raw, format);
    const std::string before = ReadBytes(image);
    std::optional<TQemuReading> qemu;
    if (GetParam().BesideQemuReading)
        qemu.emplace(image, format);
    // Nobody may write it; the program a copy that any user may run,
    // wherever the build lies.
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path program = scratch / "quorbin";
    fs::copy_file(QUORBIN_BINARY, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> args = {"--show", image.string()};
    fs::path runs = program;
    if (GetParam().AsUserWhoMayOnlyRead && ::geteuid() == 0) {
        // Root writes whatever the permission bits say: the program runs as
        // an ordinary user, every id of it, as a user's program does (FUSE
        // lets only the user who mounted a view into it).
        const std::string setpriv = FindTool("setpriv");
        if (setpriv.empty())
            GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
        args.insert(args.begin(), {"--reuid=" + std::to_string(TOrdinaryUser::kNobody),
                                   "--regid=" + std::to_string(TOrdinaryUser::kNobody),
                                   "--clear-groups", program.string()});
        runs = setpriv;
    }
    const TProgramRun run = RunProgram(args, runs);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, Windows98SettingsShown());
    EXPECT_TRUE(ReadBytes(image) == before) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageShowTest,
    ::testing::Values(TShowCase{"RawBesideQemuReading", "raw", true, false},
                      TShowCase{"Qcow2BesideQemuReading", "qcow2", true, false},
                      TShowCase{"VdiBesideQemuReading", "vdi", true, false},
                      TShowCase{"VmdkBesideQemuReading", "vmdk", true, false},
                      TShowCase{"RawAsAUserWhoMayOnlyRead", "raw", false, true},
                      TShowCase{"Qcow2AsAUserWhoMayOnlyRead", "qcow2", false, true},
                      TShowCase{"VdiAsAUserWhoMayOnlyRead", "vdi", false, true},
                      TShowCase{"VmdkAsAUserWhoMayOnlyRead", "vmdk", false, true},
                      TShowCase{"VhdxAsAUserWhoMayOnlyReadBesideQemuReading", "vhdx", true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
