// Our disks against QEMU's own tools: QEMU reads back exactly what we wrote
// into its VHDs and VDIs and ours, we read what it wrote; a block addition
// cut off leaves what QEMU reads unchanged, and its check of a VDI clean; the image's locks seen
// both ways; the view QEMU exports of its other formats, read-only on request, and its failures
// told in QEMU's words.
#include "fault_file.h"
#include "image_disk.h"
#include "qemu_cut_writes.h"
#include "qemu_tools.h"
#include "test_files.h"
#include "tool_run.h"
#include "vdi_disk.h"
#include "vhd_disk.h"
#include "vhd_images.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSize = 8 * kMegabyte;

// A way of making the image under test; the function writes it at the path given.
struct TQemuCase {
    const char* Name;
    std::function<void(const fs::path&)> Make; // an empty disk of kDiskSize bytes
};

void PrintTo(const TQemuCase& qemuCase, std::ostream* out) {
    *out << qemuCase.Name;
}

const TQemuCase kQemuCases[] = {
    {"DynamicMadeByQemu",
     [](const fs::path& image) {
         // With force_size the disk has exactly the size asked for. Otherwise qemu-img may round
         // it to a cylinder geometry, and the size check in the test would fail.
         QemuOk("qemu-img", {"create", "-f", "vpc", "-o", "subformat=dynamic,force_size=on",
                             image.string(), std::to_string(kDiskSize)});
     }},
    {"FixedMadeByQemu",
     [](const fs::path& image) {
         QemuOk("qemu-img", {"create", "-f", "vpc", "-o", "subformat=fixed,force_size=on",
                             image.string(), std::to_string(kDiskSize)});
     }},
    {"DynamicMadeByHandIn64KBlocks",
     [](const fs::path& image) { WriteBytes(image, DynamicVhdFile(kDiskSize, 64 * 1024)); }},
};

// Where QEMU writes first (qemu-io), then where we write: into blocks QEMU
// placed, into new ones, across block boundaries, off sector boundaries.
const TPlace kQemuWrites[] = {{1 * kMegabyte, 64 * 1024}, {5 * kMegabyte + 512, 512}};
// In order: inside the range QEMU wrote at 1 MB; 700 bytes on either side of the 4 MB boundary; a
// range starting 3 bytes into a 64 KB block and, at 70000 bytes, reaching into the next; and the
// last sector of the disk.
const TPlace kOurWrites[] = {{1 * kMegabyte + 1000, 5000},
                             {4 * kMegabyte - 700, 1400},
                             {6 * kMegabyte + 3, 70000},
                             {kDiskSize - 512, 512}};

class QemuVhdTest : public ::testing::TestWithParam<TQemuCase> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.vhd";
};

TEST_P(QemuVhdTest, EachReadsExactlyWhatTheOtherWrote) {
    GetParam().Make(image);
    std::string expected(kDiskSize, '\0');
    int seed = 1;
    QemuWritesEach(image, "vpc", kQemuWrites, seed, expected);
    ASSERT_TRUE(QemuReads(image, "vpc") == expected);
    {
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        ASSERT_EQ(disk.Size(), kDiskSize);
        EXPECT_TRUE(ReadAll(disk) == expected) << "we read other bytes than QEMU wrote";
        ASSERT_NO_FATAL_FAILURE(WritePatterns(disk, kOurWrites, seed, expected));
        ASSERT_FALSE(disk.Flush());
    }
    EXPECT_TRUE(QemuReads(image, "vpc") == expected) << "QEMU reads other bytes than we wrote";
    // qemu-img has no check for VHD; its byte-for-byte compare instead.
    const fs::path raw = scratch / "expected.raw";
    WriteBytes(raw, expected);
    QemuOk("qemu-img", {"compare", "-f", "vpc", "-F", "raw", image.string(), raw.string()});
    QemuOk("qemu-img", {"info", image.string()});
}

INSTANTIATE_TEST_SUITE_P(Images, QemuVhdTest, ::testing::ValuesIn(kQemuCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class QemuCutTest : public ::testing::TestWithParam<TFault> {};

// A block addition to QEMU's own dynamic VHD, cut off or failing at each
// of its steps: QEMU still reads the disk as it was (or, once the table
// entry is in, as it is meant to be).
TEST_P(QemuCutTest, QemuReadsThePreviousDiskAfterACutAddition) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vhd";
    QemuOk("qemu-img", {"create", "-f", "vpc", "-o", "subformat=dynamic,force_size=on",
                        image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-io", {"-f", "vpc", "-c", "write -P 0x61 0 4096", image.string()});
    const std::string previousFile = ReadBytes(image);
    const std::string before = QemuReads(image, "vpc");
    const std::string bytes = Pattern(3000, 9);
    std::string after = before;
    after.replace(3 * kMegabyte + 100, bytes.size(), bytes);
    bool sawOld = false;
    WriteFailingAtEachStep(
        image, previousFile, GetParam(), "vpc", 3 * kMegabyte + 100, bytes,
        [](std::shared_ptr<TContainerFile> file) { return OpenVhdDisk(std::move(file)); },
        [&](int at, bool failed, const std::string& now) {
            if (!failed) {
                EXPECT_TRUE(now == after);
                return; // past the last step
            }
            sawOld = sawOld || now == before;
            EXPECT_TRUE(now == before || (GetParam() == TFault::FailFlush && now == after));
            ASSERT_LT(at, 20) << "a block addition takes far fewer steps";
        });
    EXPECT_TRUE(sawOld);
}

INSTANTIATE_TEST_SUITE_P(Faults, QemuCutTest,
                         ::testing::Values(TFault::FailWrite, TFault::CutWrite, TFault::FailFlush,
                                           TFault::NoSpace),
                         FaultName<::testing::TestParamInfo<TFault>>);

struct TVdiCase {
    const char* Name;
    std::vector<std::string> CreateOptions; // to qemu-img create -f vdi
};

void PrintTo(const TVdiCase& vdiCase, std::ostream* out) {
    *out << vdiCase.Name;
}

// What qemu-img check says of a VDI, and whether it found it clean.
bool QemuChecksClean(const fs::path& image, std::string* said) {
    return Qemu("qemu-img", {"check", "-f", "vdi", image.string()}, said) == 0 &&
           said->find("No errors were found") != std::string::npos;
}

class QemuVdiTest : public ::testing::TestWithParam<TVdiCase> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.vdi";
};

TEST_P(QemuVdiTest, EachReadsExactlyWhatTheOtherWroteAndQemuChecksItClean) {
    std::vector<std::string> create = {"create", "-f", "vdi"};
    create.insert(create.end(), GetParam().CreateOptions.begin(), GetParam().CreateOptions.end());
    create.insert(create.end(), {image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-img", create);
    std::string expected(kDiskSize, '\0');
    int seed = 1;
    QemuWritesEach(image, "vdi", kQemuWrites, seed, expected);
    ASSERT_TRUE(QemuReads(image, "vdi") == expected);
    {
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        EXPECT_EQ(std::get<TImageDisk>(opened).Format, TImageFormat::Vdi);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        ASSERT_EQ(disk.Size(), kDiskSize);
        EXPECT_TRUE(ReadAll(disk) == expected) << "we read other bytes than QEMU wrote";
        ASSERT_NO_FATAL_FAILURE(WritePatterns(disk, kOurWrites, seed, expected));
        ASSERT_FALSE(disk.Flush());
    }
    EXPECT_TRUE(QemuReads(image, "vdi") == expected) << "QEMU reads other bytes than we wrote";
    std::string said;
    EXPECT_TRUE(QemuChecksClean(image, &said)) << said;
    const fs::path raw = scratch / "expected.raw";
    WriteBytes(raw, expected);
    QemuOk("qemu-img", {"compare", "-f", "vdi", "-F", "raw", image.string(), raw.string()});
}

INSTANTIATE_TEST_SUITE_P(Images, QemuVdiTest,
                         ::testing::Values(TVdiCase{"Dynamic", {}},
                                           TVdiCase{"Fixed", {"-o", "static=on"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

class QemuVdiCutTest : public ::testing::TestWithParam<TFault> {};

// A block addition to QEMU's own dynamic VDI, failing at each of its
// steps: QEMU reads the disk as it was, or once the map entry is in as it
// is meant to be. Its check finds nothing while only the block is in (a
// block behind the data area that nothing names is no fault to it); a cut
// between the entry and the count it calls a mismatch of allocated blocks,
// which our next write mends.
TEST_P(QemuVdiCutTest, QemuReadsTheOldDiskOrTheNewAndChecksOnlyAStaleCount) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vdi";
    QemuOk("qemu-img", {"create", "-f", "vdi", image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-io", {"-f", "vdi", "-c", "write -P 0x61 0 4096", image.string()});
    const std::string previousFile = ReadBytes(image);
    const std::string before = QemuReads(image, "vdi");
    const std::string bytes = Pattern(3000, 9);
    std::string after = before;
    after.replace(3 * kMegabyte + 100, bytes.size(), bytes);
    bool sawOld = false;
    WriteFailingAtEachStep(
        image, previousFile, GetParam(), "vdi", 3 * kMegabyte + 100, bytes,
        [](std::shared_ptr<TContainerFile> file) { return OpenVdiDisk(std::move(file)); },
        [&](int at, bool failed, const std::string& now) {
            std::string said;
            const bool clean = QemuChecksClean(image, &said);
            if (!failed) {
                EXPECT_TRUE(now == after);
                EXPECT_TRUE(clean) << said;
                return; // past the last step
            }
            ASSERT_TRUE(now == before || now == after) << "neither the old disk nor the new";
            if (now == before) {
                sawOld = true;
                EXPECT_TRUE(clean) << said;
            } else if (!clean) {
                EXPECT_NE(said.find("allocated blocks mismatch"), std::string::npos) << said;
                // Our next write puts the count right.
                auto mended = OpenImageDisk(image, TImageAccess::ReadWrite);
                ASSERT_TRUE(std::holds_alternative<TImageDisk>(mended))
                    << std::get<std::string>(mended);
                ASSERT_FALSE(std::get<TImageDisk>(mended).Disk->Write(3 * kMegabyte, "x"));
                mended = std::string();
                EXPECT_TRUE(QemuChecksClean(image, &said)) << said;
            }
            ASSERT_LT(at, 20) << "a block addition takes far fewer steps";
        });
    EXPECT_TRUE(sawOld);
}

INSTANTIATE_TEST_SUITE_P(Faults, QemuVdiCutTest,
                         ::testing::Values(TFault::FailWrite, TFault::CutWrite, TFault::FailFlush,
                                           TFault::NoSpace),
                         FaultName<::testing::TestParamInfo<TFault>>);

// qemu-io holding an image open until its input ends.
class TQemuHolding {
public:
    // Starts qemu-io with the reading end of a pipe as its input. It returns as soon as the
    // process is started, which is before qemu-io has locked the image, so callers have to wait
    // for the lock themselves.
    TQemuHolding(const fs::path& image, std::vector<std::string> options) {
        // Close-on-exec keeps the writing end out of the child. If qemu-io inherited it, its input
        // would never end and the destructor would wait forever.
        EXPECT_EQ(::pipe2(input_, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate made as standard input does not carry close-on-exec, so this one end
        // survives into qemu-io.
        posix_spawn_file_actions_adddup2(&actions, input_[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"/usr/bin/qemu-io"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(image.string());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change or go away until the
        // process has been spawned.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        char* noEnvironment[] = {nullptr};
        // posix_spawn returns the error number itself, so 0 is success. The environment passed is
        // empty, which is why the program is named by its full path.
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), noEnvironment), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input_[0]);
    }
    // Closing has to come before waiting, as qemu-io quits only at the end of its input. Once the
    // wait is over the process is gone, and its locks with it.
    ~TQemuHolding() {
        ::close(input_[1]); // end of input: qemu-io quits and drops its locks
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same process a second time.
    TQemuHolding(const TQemuHolding&) = delete;
    TQemuHolding& operator=(const TQemuHolding&) = delete;

private:
    int input_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Whether anyone holds a lock on QEMU's "reading" byte of the image.
bool ReadLockHeld(const fs::path& image) {
    TOpenFile file;
    if (file.Open(image, TOpenOptions()))
        return false;
    // The empty braces matter: the lock query for open file descriptions requires l_pid to be 0.
    struct flock probe {};
    // A write lock conflicts with shared and exclusive locks alike, so asking about one finds
    // either kind. The query places no lock: the kernel sets l_type to F_UNLCK if the lock could
    // be had, and otherwise describes the one in the way.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 100;
    probe.l_len = 1;
    return ::fcntl(file.Native(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// How QEMU holds the image, and which of our two kinds of open should succeed beside it.
struct TLockCase {
    const char* Name;
    std::vector<std::string> QemuOptions; // how qemu-io holds the image
    bool ReaderOpens;
    bool WriterOpens;
};

void PrintTo(const TLockCase& lockCase, std::ostream* out) {
    *out << lockCase.Name;
}

class QemuLockTest : public ::testing::TestWithParam<TLockCase> {};

// The same image is tried for reading and then for writing while one qemu-io holds it throughout.
// Each result is dropped at the end of its round, so our own reader is not what stops the writer.
TEST_P(QemuLockTest, WeOpenBesideQemuOnlyWhatItShares) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    WriteBytes(image, std::string(kMegabyte, '\0'));
    TQemuHolding qemu(image, GetParam().QemuOptions);
    // Waits for the lock in steps of 10 ms, for about 5 seconds at least before giving up, since
    // the process may still be starting.
    for (int tries = 0; tries < 500 && !ReadLockHeld(image); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ReadLockHeld(image)) << "qemu-io never took the image";
    const std::string inUse = "'" + image.string() + "' is in use by another program";
    for (const auto& [access, opens] :
         {std::pair{TImageAccess::Read, GetParam().ReaderOpens},
          std::pair{TImageAccess::ReadWrite, GetParam().WriterOpens}}) {
        auto opened = OpenImageDisk(image, access);
        if (opens)
            EXPECT_TRUE(std::holds_alternative<TImageDisk>(opened))
                << std::get<std::string>(opened);
        else
            EXPECT_EQ(std::get<std::string>(opened), inUse);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, QemuLockTest,
                         ::testing::Values(TLockCase{"QemuWriting", {"-f", "raw"}, false, false},
                                           // QEMU's readers share writing with others.
                                           TLockCase{
                                               "QemuReadingOnly", {"-r", "-f", "raw"}, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// How an image of each format read here is made.
struct TOwnFormat {
    const char* Name;
    const char* Driver; // QEMU's
    std::function<void(const fs::path&)> Make;
};

void PrintTo(const TOwnFormat& format, std::ostream* out) {
    *out << format.Name;
}

const TOwnFormat kRawFormat{
    "Raw", "raw", [](const fs::path& image) { WriteBytes(image, std::string(kMegabyte, '\0')); }};
const TOwnFormat kVdiFormat{
    "Vdi", "vdi", [](const fs::path& image) {
        QemuOk("qemu-img", {"create", "-f", "vdi", image.string(), std::to_string(kDiskSize)});
    }};
const TOwnFormat kQcow2Format{
    "Qcow2", "qcow2", [](const fs::path& image) {
        QemuOk("qemu-img", {"create", "-f", "qcow2", image.string(), std::to_string(kDiskSize)});
    }};

class QemuBesideUsTest : public ::testing::TestWithParam<TOwnFormat> {};

// While we hold an image, QEMU cannot open it for writing; it may read one
// we only read, and a raw one we write (its readers of a raw image share
// writing), never one of the formats with metadata that we write.
TEST_P(QemuBesideUsTest, QemuCannotWriteWhileWeHoldTheImage) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    GetParam().Make(image);
    const bool raw = std::string(GetParam().Driver) == "raw";
    for (TImageAccess access : {TImageAccess::Read, TImageAccess::ReadWrite}) {
        SCOPED_TRACE(access == TImageAccess::Read ? "we read" : "we write");
        auto opened = OpenImageDisk(image, access);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        std::string said;
        EXPECT_NE(Qemu("qemu-io", {"-f", GetParam().Driver, "-c", "quit", image.string()}, &said),
                  0);
        EXPECT_NE(said.find("lock"), std::string::npos) << said;
        const bool qemuReads = raw || access == TImageAccess::Read;
        EXPECT_EQ(Qemu("qemu-io", {"-r", "-f", GetParam().Driver, "-c", "quit", image.string()},
                       &said) == 0,
                  qemuReads)
            << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, QemuBesideUsTest,
                         ::testing::Values(kRawFormat, kVdiFormat, kQcow2Format),
                         [](const auto& info) { return std::string(info.param.Name); });

// An image of a format of our own (VDI, qcow2, VMDK), made by QEMU, and the file
// of it that qemu-io holds: the image itself, or one extent of a VMDK.
struct TOwnFormatLockCase {
    const char* Name;
    std::vector<std::string> Create; // qemu-img create's options before the image
    const char* Image;
    const char* Held;
    const char* HeldFormat;        // to qemu-io
    bool WriterOpensBesideAReader; // QEMU's raw readers share writing
};

void PrintTo(const TOwnFormatLockCase& lockCase, std::ostream* out) {
    *out << lockCase.Name;
}

class QemuOwnFormatLockTest : public ::testing::TestWithParam<TOwnFormatLockCase> {};

// Our own engines' images are still held against an emulator the same
// way, every file of them: one QEMU writes keeps us out; one it only reads
// lets us read, and not write (QEMU's readers of a format with metadata
// share no writing, as they do on a raw image).
TEST_P(QemuOwnFormatLockTest, AnImageQemuHasOpenIsReadBesideAReaderOnlyAndNeverWritten) {
    TScratchFolder scratch;
    const fs::path image = scratch / GetParam().Image;
    const fs::path held = scratch / GetParam().Held;
    std::vector<std::string> create = {"create"};
    create.insert(create.end(), GetParam().Create.begin(), GetParam().Create.end());
    create.insert(create.end(), {image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-img", create);
    const std::string inUse =
        (held == image ? ""
                       : "'" + image.string() + "' cannot be opened as a VMDK: its extent '" +
                             GetParam().Held + "' cannot be opened: ") +
        "'" + held.string() + "' is in use by another program";
    for (const bool qemuWrites : {true, false}) {
        SCOPED_TRACE(qemuWrites ? "QEMU writing" : "QEMU reading");
        std::vector<std::string> options = {"-f", GetParam().HeldFormat};
        if (!qemuWrites)
            options.insert(options.begin(), "-r");
        TQemuHolding qemu(held, options);
        for (int tries = 0; tries < 500 && !ReadLockHeld(held); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ReadLockHeld(held)) << "qemu-io never took the image";
        auto writable = OpenImageDisk(image, TImageAccess::ReadWrite);
        if (!qemuWrites && GetParam().WriterOpensBesideAReader) {
            EXPECT_TRUE(std::holds_alternative<TImageDisk>(writable))
                << std::get<std::string>(writable);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(writable));
            EXPECT_EQ(std::get<std::string>(writable), inUse);
        }
        writable = std::string();
        auto readable = OpenImageDisk(image, TImageAccess::Read);
        if (qemuWrites)
            EXPECT_EQ(std::get<std::string>(readable), inUse);
        else
            EXPECT_TRUE(std::holds_alternative<TImageDisk>(readable))
                << std::get<std::string>(readable);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, QemuOwnFormatLockTest,
    ::testing::Values(
        TOwnFormatLockCase{"Vdi", {"-f", "vdi"}, "disk.vdi", "disk.vdi", "vdi", false},
        TOwnFormatLockCase{"Qcow2", {"-f", "qcow2"}, "disk.qcow2", "disk.qcow2", "qcow2", false},
        TOwnFormatLockCase{
            "MonolithicSparseVmdk", {"-f", "vmdk"}, "disk.vmdk", "disk.vmdk", "vmdk", false},
        TOwnFormatLockCase{"TwoGbMaxExtentSparseVmdk",
                           {"-f", "vmdk", "-o", "subformat=twoGbMaxExtentSparse"},
                           "disk.vmdk",
                           "disk.vmdk",
                           "vmdk",
                           false},
        TOwnFormatLockCase{"AnExtentOfAVmdkHeldAlone",
                           {"-f", "vmdk", "-o", "subformat=twoGbMaxExtentFlat"},
                           "disk.vmdk",
                           "disk-f001.vmdk",
                           "raw",
                           true}),
    [](const auto& info) { return std::string(info.param.Name); });

// While we hold a VMDK, QEMU writes neither its descriptor nor any of its
// extents, and may read them.
TEST(QemuLock, QemuCannotWriteAnyFileOfAVmdkWeHold) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vmdk";
    QemuOk("qemu-img", {"create", "-f", "vmdk", "-o", "subformat=twoGbMaxExtentSparse",
                        image.string(), std::to_string(kDiskSize)});
    for (TImageAccess access : {TImageAccess::Read, TImageAccess::ReadWrite}) {
        auto opened = OpenImageDisk(image, access);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        for (const auto& [file, format] :
             {std::pair{image, "vmdk"}, std::pair{scratch / "disk-s001.vmdk", "raw"}}) {
            SCOPED_TRACE(file.string());
            std::string said;
            EXPECT_NE(Qemu("qemu-io", {"-f", format, "-c", "quit", file.string()}, &said), 0);
            EXPECT_NE(said.find("lock"), std::string::npos) << said;
            const bool mayRead = access == TImageAccess::Read || std::string(format) == "raw";
            EXPECT_EQ(Qemu("qemu-io", {"-r", "-f", format, "-c", "quit", file.string()}, &said) ==
                          0,
                      mayRead)
                << said;
        }
    }
}

// The image's own folder as the temporary folder, to see that no view
// leaves its folder behind.
class QemuViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ToolHome(); // outside the folder watched here
        fs::create_directory(temporary);
        const char* old = std::getenv("TMPDIR");
        oldTemporary = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", temporary.c_str(), 1);
    }
    void TearDown() override {
        if (oldTemporary)
            ::setenv("TMPDIR", oldTemporary->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_TRUE(fs::is_empty(temporary)) << "a view left its folder behind";
    }
    fs::path Vhdx(const std::string& bytes) {
        const fs::path raw = scratch / "made.raw";
        WriteBytes(raw, bytes);
        QemuOk("qemu-img", {"convert", "-f", "raw", "-O", "vhdx", raw.string(), image.string()});
        return image;
    }
    TScratchFolder scratch;
    fs::path temporary = scratch / "lock temporary"; // "lock" in a path is no lock conflict
    fs::path image = scratch / "disk.vhdx";
    std::optional<std::string> oldTemporary;
};

TEST_F(QemuViewTest, AReadOnlyViewReadsTheDiskAndTakesNoWrite) {
    const std::string bytes = Pattern(kMegabyte, 3);
    Vhdx(bytes);
    {
        auto opened = OpenImageDisk(image, TImageAccess::Read);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        EXPECT_EQ(std::get<TImageDisk>(opened).Format, TImageFormat::Vhdx);
        EXPECT_TRUE(ReadAll(disk) == bytes);
        EXPECT_TRUE(disk.Write(0, std::string(512, 'x')));
        // QEMU's own readers may read beside it; its writers may not write.
        std::string said;
        EXPECT_EQ(Qemu("qemu-io", {"-r", "-c", "quit", image.string()}, &said), 0) << said;
        EXPECT_NE(Qemu("qemu-io", {"-c", "quit", image.string()}, &said), 0);
    }
    EXPECT_TRUE(QemuReads(image, "vhdx") == bytes);
}

TEST_F(QemuViewTest, AWritableViewWritesIntoTheImage) {
    std::string bytes = Pattern(kMegabyte, 4);
    Vhdx(bytes);
    {
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        ASSERT_FALSE(disk.Write(4096 + 10, std::string(100, 'w')));
        ASSERT_FALSE(disk.Flush());
    }
    bytes.replace(4096 + 10, 100, std::string(100, 'w'));
    EXPECT_TRUE(QemuReads(image, "vhdx") == bytes);
}

// The path reaches QEMU as a JSON string: quotes and backslashes in it
// are the path's own bytes, never the end of the string and the start of
// an option of the caller's making (here one that would make the view
// read-only, and one that names another file).
TEST_F(QemuViewTest, APathWithQuotesAndBackslashesOpensThatFileAndNoOption) {
    const fs::path folder = scratch / "a\"b\\c";
    fs::create_directory(folder);
    const fs::path decoy = scratch / "decoy.vhdx";
    const fs::path tricky = folder / "d\",\"read-only\":true,\"filename\":\"decoy.vhdx";
    std::string bytes = Pattern(kMegabyte, 6);
    fs::copy_file(Vhdx(bytes), tricky);
    fs::copy_file(image, decoy);
    {
        auto opened = OpenImageDisk(tricky, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        EXPECT_TRUE(ReadAll(disk) == bytes);
        ASSERT_FALSE(disk.Write(512, std::string(512, 'q')));
        ASSERT_FALSE(disk.Flush());
    }
    const std::string before = bytes;
    bytes.replace(512, 512, std::string(512, 'q'));
    EXPECT_TRUE(QemuReads(tricky, "vhdx") == bytes);
    EXPECT_TRUE(QemuReads(decoy, "vhdx") == before);
}

TEST_F(QemuViewTest, FailuresAreToldInQemusWords) {
    const std::string prefix =
        "'" + image.string() + "' is a VHDX image, which is opened through QEMU: ";
    // A VHDX without the headers QEMU looks for.
    WriteBytes(image, std::string("vhdxfile") + std::string(1024 * 1024, '\0'));
    auto opened = OpenImageDisk(image, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    const std::string& message = std::get<std::string>(opened);
    EXPECT_TRUE(message.starts_with(prefix + "QEMU could not open it: ")) << message;
    EXPECT_NE(message.find("VHDX header"), std::string::npos) << message;
    EXPECT_EQ(message.find("--blockdev"), std::string::npos) << message;

    Vhdx(std::string(kMegabyte, '\0'));
    TQemuHolding qemu(image, {});
    for (int tries = 0; tries < 500 && !ReadLockHeld(image); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto held = OpenImageDisk(image, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(held));
    EXPECT_EQ(std::get<std::string>(held), "'" + image.string() + "' is in use by another program");
}

} // namespace
} // namespace quorbin
