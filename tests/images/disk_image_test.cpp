// The store on the boot volume of a disk image: which volume is opened, what
// a load and a save write into it, and what is refused.

#include "boot_store.h"
#include "disk_image.h"
#include "disk_images.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

namespace quorbin {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::uint64_t kMegabyte = 1024 * 1024;
// FAT32 counts from 65525 clusters up. 32 megabytes hold fewer than that once the FATs are taken
// off, even with clusters of 512 bytes, while 40 megabytes can hold enough.
constexpr std::uint64_t kFat16Sectors = 32 * kMegabyte / kSector;
constexpr std::uint64_t kFat32Sectors = 40 * kMegabyte / kSector;

// One disk layout as a test parameter. The place that Make returns lets the test reach the volume
// by itself, without asking the code under test where it is.
struct TImageKind {
    const char* Name;
    // Makes the image; returns the sector where the volume that should be
    // opened starts, and its length in sectors.
    std::function<std::pair<std::uint64_t, std::uint64_t>(const fs::path&)> Make;
};

// GoogleTest finds this overload by the argument's namespace and prints the name in place of the
// object's raw bytes.
void PrintTo(const TImageKind& kind, std::ostream* out) {
    *out << kind.Name;
}

const TImageKind kImageKinds[] = {
    {"Fat12Floppy",
     [](const fs::path& image) {
         MakeEmptyImage(image, 2880 * kSector);
         // There is no partition table here: the FAT boot sector is the disk's first sector.
         MakeFat(image, 0, 2880, 12);
         return std::pair<std::uint64_t, std::uint64_t>(0, 2880);
     }},
    {"Fat16AtSector63BehindAnMbr",
     [](const fs::path& image) {
         MakeEmptyImage(image, (63 + kFat16Sectors) * kSector);
         // A row gives the active flag, the partition type, the first sector and the number of
         // sectors.
         WriteTable(image, 0, {{0x80, 0x06, 63, kFat16Sectors}});
         MakeFat(image, 63, kFat16Sectors, 16);
         return std::pair<std::uint64_t, std::uint64_t>(63, kFat16Sectors);
     }},
    {"Fat32WithoutPartitionTable",
     [](const fs::path& image) {
         MakeEmptyImage(image, kFat32Sectors * kSector);
         MakeFat(image, 0, kFat32Sectors, 32);
         return std::pair<std::uint64_t, std::uint64_t>(0, kFat32Sectors);
     }},
    {"FatPartitionBehindALinuxOne",
     [](const fs::path& image) {
         // The first partition covers sectors 2048 to 6143, so the FAT one starts at 6144.
         const std::uint64_t start = 2048 + 4096;
         MakeEmptyImage(image, (start + kFat16Sectors) * kSector);
         // The first row is not FAT, so the search has to go on to the second one instead of
         // stopping or refusing.
         WriteTable(image, 0, {{0x00, 0x83, 2048, 4096}, {0x00, 0x0E, start, kFat16Sectors}});
         MakeFat(image, start, kFat16Sectors, 16);
         return std::pair<std::uint64_t, std::uint64_t>(start, kFat16Sectors);
     }},
    {"FixedVhd",
     [](const fs::path& image) {
         // The disk's bytes followed by the VHD footer, as QEMU writes one.
         const fs::path raw = image.string() + ".raw";
         MakeEmptyImage(raw, (63 + kFat16Sectors) * kSector);
         WriteTable(raw, 0, {{0x80, 0x06, 63, kFat16Sectors}});
         MakeFat(raw, 63, kFat16Sectors, 16);
         Tool("qemu-img", {"convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed",
                           raw.string(), image.string()});
         // The footer comes after the disk's bytes and moves none of them, so the sector numbers
         // of the raw file hold in the VHD too.
         return std::pair<std::uint64_t, std::uint64_t>(63, kFat16Sectors);
     }},
    {"LogicalPartition",
     [](const fs::path& image) {
         const std::uint64_t extended = 2048;
         // This is sector 2111 of the disk, the number the helpers need.
         const std::uint64_t start = extended + 63;
         MakeEmptyImage(image, (start + kFat32Sectors) * kSector);
         // The extended partition is 63 sectors longer than the volume, to take in its own table
         // and the gap behind it.
         WriteTable(image, 0, {{0x00, 0x0F, extended, 63 + kFat32Sectors}});
         // A logical partition's start counts from the sector of the table that names it, so 63
         // here means 2048 + 63 on the disk.
         WriteTable(image, extended, {{0x00, 0x0C, 63, kFat32Sectors}});
         MakeFat(image, start, kFat32Sectors, 32);
         return std::pair<std::uint64_t, std::uint64_t>(start, kFat32Sectors);
     }},
};

// The copies are compared with this text byte for byte. It has a section and a comment line that a
// save must keep, and a number in hexadecimal that the load must understand.
const std::string kSystemFile = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n\r\n[Options]\r\n"
                                "BootMulti=1\r\nBootGUI=0\r\nBootDelay=0x1E\r\nLogo=0\r\n"
                                ";padding line kept as it is\r\nNetwork=1\r\n";

class DiskImageTest : public ::testing::TestWithParam<TImageKind> {
protected:
    // Must stay ahead of the path below, which is built from it: members are initialised in the
    // order of their declaration.
    TScratchFolder scratch;
    fs::path image = scratch / "win98.img";
};

TEST_P(DiskImageTest, LoadAndSaveWriteOnlyTheSystemFileAndItsCopiesIntoTheVolume) {
    const auto [sector, sectors] = GetParam().Make(image);
    const std::string volume = VolumeAt(image, sector);
    // All four attributes are set so that the test can see the load take them off and the save put
    // them back.
    PutFile(volume, "MSDOS.SYS", kSystemFile, "+r +h +s +a");
    // A file the store has no business with. Its missing archive attribute would show a change
    // that the other three could hide.
    PutFile(volume, "IO.SYS", "boot code", "+r +h +s -a");

    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    // The text after the assertion is evaluated only when it fails. Otherwise std::get would
    // throw, as the variant then holds the files and not a message.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
        << std::get<std::string>(opened);
    // The store takes over the opened files and stays alive to the end of the test. What is read
    // from the volume below must therefore have reached the image already, not wait for the store
    // to close.
    TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
    EXPECT_NE(store.SystemFile().string().find(image.string()), std::string::npos);

    TBootOptions options = store.LoadBootOptions();
    EXPECT_TRUE(options.BootMulti);
    EXPECT_FALSE(options.BootGUI);
    EXPECT_FALSE(options.Logo);
    EXPECT_TRUE(options.Network);
    EXPECT_EQ(options.BootDelay, 30); // 0x1E, read by the integer rule
    // A load already changes the volume: it takes off the attributes and makes the start copy,
    // MSDOS.BAK.
    EXPECT_EQ(AttributesOf(volume, "MSDOS.SYS"), "");
    EXPECT_EQ(GetFile(volume, "MSDOS.BAK"), kSystemFile);

    options.Logo = true;
    options.BootDelay = 4;
    store.SaveBootOptions(options);

    const std::string saved = GetFile(volume, "MSDOS.SYS");
    // The save copy holds the file as it was just before the save. Nothing changed it since the
    // load, so both copies equal the first text.
    EXPECT_EQ(GetFile(volume, "MSDOS.INI"), kSystemFile);
    EXPECT_EQ(AttributesOf(volume, "MSDOS.SYS"), "ASHR");
    EXPECT_EQ(AttributesOf(volume, "IO.SYS"), "SHR");
    // The first piece spans two sections, so it also proves their order and the blank line between
    // them. The last two are the changed values; BootDelay goes from 0x1E to a plain 4.
    for (const char* kept :
         {"[Paths]\r\nWinDir=C:\\WINDOWS\r\n\r\n[Options]\r\n", "BootMulti=1\r\n", "BootGUI=0\r\n",
          ";padding line kept as it is\r\n", "Network=1\r\n", "Logo=1\r\n", "BootDelay=4\r\n"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in\n" << saved;
    // The full list of names shows that the save leaves no working file behind. It is sorted
    // because the order of directory entries is not part of the check.
    std::vector<std::string> names = RootNames(volume);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"IO.SYS", "MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"}));
    EXPECT_EQ(CheckVolume(image, sector, sectors), "");
}

// GoogleTest allows only letters, digits and underscores in these names, and they must differ,
// which binds the Name of each kind.
INSTANTIATE_TEST_SUITE_P(Kinds, DiskImageTest, ::testing::ValuesIn(kImageKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

// One image that must be refused, with the partition asked for, or none to leave the choice to the
// open. The Message has '@' where the image's path goes, since the scratch folder is known only
// when the test runs.
struct TRefusal {
    const char* Name;
    std::function<void(const fs::path&)> Make;
    std::optional<int> Partition;
    const char* Message; // after the image's quoted path
};

void PrintTo(const TRefusal& refusal, std::ostream* out) {
    *out << refusal.Name;
}

// A FAT16 partition 1 at sector 63 holding the system file, for the refusals
// that name another partition or break this one.
void MakeOnePartition(const fs::path& image, std::uint32_t tableCount) {
    MakeEmptyImage(image, (63 + kFat16Sectors) * kSector);
    MakeFat(image, 63, kFat16Sectors, 16);
    PutFile(VolumeAt(image, 63), "MSDOS.SYS", kSystemFile);
    // Only the length in the table varies; the volume itself is made whole. Twice the sectors
    // makes a partition that claims to end at 63 + 2 * kFat16Sectors in an image that ends at 63 +
    // kFat16Sectors.
    WriteTable(image, 0, {{0x80, 0x06, 63, tableCount}});
}

const TRefusal kRefusals[] = {
    {"PartitionPastTheEnd",
     [](const fs::path& image) { MakeOnePartition(image, kFat16Sectors * 2); }, std::nullopt,
     "partition 1 of '@' reaches past the end of the image"},
    {"PartitionStartingInsideAnother",
     [](const fs::path& image) {
         MakeOnePartition(image, kFat16Sectors);
         // The second partition starts halfway into the first and ends exactly where the image
         // does, so the overlap is all there is to refuse.
         WriteTable(image, 0,
                    {{0x80, 0x06, 63, kFat16Sectors},
                     {0x00, 0x06, 63 + kFat16Sectors / 2, kFat16Sectors / 2}});
     },
     std::nullopt, "partition 2 of '@' overlaps partition 1"},
    {"DamagedBootSector",
     [](const fs::path& image) {
         MakeOnePartition(image, kFat16Sectors);
         std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
         // The eight zeros cover bytes 11 to 18, from the bytes per sector to the number of root
         // entries. The table still calls the partition FAT, so the message must speak of damage
         // and not of a disk without FAT.
         out.seekp(63 * kSector + 11); // bytes per sector, sectors per cluster...
         out.write(std::string(8, '\0').data(), 8);
     },
     std::nullopt, "partition 1 of '@' has a damaged boot sector"},
    {"NotAFatDisk",
     [](const fs::path& image) {
         MakeEmptyImage(image, 4 * kMegabyte);
         // The table is sound but names no FAT partition, which gives another reason than the
         // image of zeros below, where there is no table at all.
         WriteTable(image, 0, {{0x00, 0x83, 2048, 4096}});
     },
     std::nullopt, "'@' is not a FAT disk: it has no FAT partition"},
    {"ZeroBytes", [](const fs::path& image) { MakeEmptyImage(image, 4 * kMegabyte); }, std::nullopt,
     "'@' is not a FAT disk: neither a partition table nor a FAT boot sector"},
    {"NoSuchPartition", [](const fs::path& image) { MakeOnePartition(image, kFat16Sectors); }, 3,
     "'@' has no partition 3"},
    {"NoSystemFile",
     [](const fs::path& image) {
         MakeEmptyImage(image, 2880 * kSector);
         // The volume itself is good and lacks only the file, so the refusal comes from the search
         // for the file.
         MakeFat(image, 0, 2880, 12);
     },
     std::nullopt, "'@' holds no MSDOS.SYS in any FAT volume"},
};

class DiskImageRefusalTest : public ::testing::TestWithParam<TRefusal> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.img";
};

TEST_P(DiskImageRefusalTest, SaysWhatIsWrongAndWritesNothing) {
    GetParam().Make(image);
    // Taken after Make and before the open, which asks for write access, so that a write during a
    // refused open would show.
    const std::string before = ReadBytes(image);
    auto opened = OpenDiskImage(image, GetParam().Partition, TImageAccess::ReadWrite, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    std::string expected = GetParam().Message;
    // Each Message needs its '@': without one, find gives npos and replace throws
    // std::out_of_range.
    expected.replace(expected.find('@'), 1, image.string());
    EXPECT_EQ(std::get<std::string>(opened), expected);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images, megabytes of them, on
    // a failure.
    EXPECT_TRUE(ReadBytes(image) == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskImageRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.Name); });

// Reading cannot harm a disk whose partitions overlap: it is shown.
TEST(DiskImageOverlap, APartitionInsideAnotherIsStillRead) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    MakeOnePartition(image, kFat16Sectors);
    WriteTable(
        image, 0,
        {{0x80, 0x06, 63, kFat16Sectors}, {0x00, 0x06, 63 + kFat16Sectors / 2, kFat16Sectors / 2}});
    // The same layout is refused above when opened with ReadWrite; Read is the only difference.
    // The file is in partition 1, the one that is overlapped.
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::Read, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
        << std::get<std::string>(opened);
}

// Files of whole sectors that hold no FAT volume, whatever their first
// sector: each is taken for a disk image and refused as one, alike.
TEST(DiskImageNotFat, EveryImageWithoutFatIsRefusedTheSameWay) {
    TScratchFolder scratch;
    const struct {
        const char* Name;
        std::function<void(const fs::path&)> Make;
    } kImages[] = {
        {"zeros", [](const fs::path& image) { MakeEmptyImage(image, 4 * kMegabyte); }},
        {"text", [](const fs::path& image) { WriteBytes(image, std::string(4096, 't')); }},
        {"linux",
         [](const fs::path& image) {
             MakeEmptyImage(image, 4 * kMegabyte);
             WriteTable(image, 0, {{0x00, 0x83, 2048, 4096}});
         }},
    };
    for (const auto& kind : kImages) {
        const fs::path image = scratch / (std::string(kind.Name) + ".img");
        kind.Make(image);
        // Being taken for a disk image does not depend on a partition table or boot sector; the
        // open then gives the reason for refusing.
        EXPECT_TRUE(LooksLikeDiskImage(image)) << kind.Name;
        auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
        ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << kind.Name;
        // Only the start is compared, since the reason after the colon differs: an image of zeros
        // has no table, while the Linux one has a table without a FAT partition.
        EXPECT_TRUE(std::get<std::string>(opened).starts_with("'" + image.string() +
                                                              "' is not a FAT disk: "))
            << std::get<std::string>(opened);
    }
    // A file that is not whole sectors is no disk.
    WriteBytes(scratch / "notes.txt", "a note");
    EXPECT_FALSE(LooksLikeDiskImage(scratch / "notes.txt"));
}

// QEMU's own tool, holding the image open for writing until its input ends.
class TQemuHolding {
public:
    // Starts the child and returns at once, perhaps before the image is locked, so the caller has
    // to wait for the lock. The checks are EXPECT ones because a fatal assertion returns a value,
    // which a constructor cannot do.
    explicit TQemuHolding(const fs::path& image) {
        // Close-on-exec keeps the pipe's writing end out of the child. If the child held that end
        // too, it would never see the end of its input and Release would wait for ever.
        EXPECT_EQ(::pipe2(input_, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made as standard input does not inherit close-on-exec, so it survives the start
        // of the program.
        posix_spawn_file_actions_adddup2(&actions, input_[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string program = "/usr/bin/qemu-io";
        std::vector<std::string> args = {program, "-f", "raw", image.string()};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must be complete before this loop
        // and live until the spawn.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // An empty environment is enough, as the program is named by its full path.
        char* noEnvironment[] = {nullptr};
        EXPECT_EQ(
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), noEnvironment),
            0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input_[0]);
    }
    ~TQemuHolding() { Release(); }
    void Release() {
        // Makes a second call harmless: the destructor calls this again after an explicit Release.
        if (pid_ <= 0)
            return;
        ::close(input_[1]); // end of input: qemu-io quits and drops its locks
        // Waiting for the child's end makes sure that its locks are gone before the caller goes
        // on.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    // The child reads from the first end; this object keeps the second one open for as long as the
    // image is to be held.
    int input_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Whether someone holds QEMU's "writing" byte of the image.
bool WriterLockHeld(const fs::path& image) {
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    // Zeroed because F_OFD_GETLK requires l_pid to be 0.
    struct flock probe {};
    // A write lock conflicts with shared locks too, so a holder of either kind is found.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 101;
    probe.l_len = 1;
    // The call takes no lock. It sets l_type to F_UNLCK when the byte is free and otherwise
    // describes the lock in the way. If the image could not be opened the call fails, and the
    // answer is false.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

TEST(DiskImageLock, AnImageOpenInQemuIsRefusedAndQemuCannotOpenOneThatIsBeingEdited) {
    TScratchFolder scratch;
    const fs::path image = scratch / "win98.img";
    MakeEmptyImage(image, 2880 * kSector);
    MakeFat(image, 0, 2880, 12);
    PutFile(VolumeAt(image, 0), "MSDOS.SYS", kSystemFile);
    const std::string before = ReadBytes(image);

    {
        TQemuHolding qemu(image);
        // The child takes its lock in its own time, so this polls for about five seconds at most
        // before the assertion gives up.
        for (int tries = 0; tries < 500 && !WriterLockHeld(image); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(WriterLockHeld(image)) << "qemu-io never took the image";
        auto refused = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
        ASSERT_TRUE(std::holds_alternative<std::string>(refused));
        EXPECT_EQ(std::get<std::string>(refused),
                  "'" + image.string() + "' is in use by another program");
        EXPECT_TRUE(ReadBytes(image) == before);
    }

    // The block above has ended, so qemu-io has quit and the same open must now succeed.
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
        << std::get<std::string>(opened);
    // The store lives to the end of the test, so the image is still held while qemu-io tries it
    // below.
    TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
    store.LoadBootOptions();
    std::string said;
    // Given only the command to quit, qemu-io fails here only if it cannot open the image. The
    // check for "lock" then tells this apart from another failure, such as a missing file.
    EXPECT_NE(ToolStatus("qemu-io", {"-f", "raw", "-c", "quit", image.string()}, &said), 0);
    EXPECT_NE(said.find("lock"), std::string::npos) << said;
}

// qcow2 through this program's own engine, VHDX through QEMU's view: a save
// in either leaves the image in its format, checked clean by QEMU.
TEST(DiskImageFormats, AQcow2OrVhdxImageIsEditedAndKeepsItsFormat) {
    for (const std::string format : {"qcow2", "vhdx"}) {
        SCOPED_TRACE(format);
        TScratchFolder scratch;
        const fs::path raw = scratch / "made.img";
        const fs::path image = scratch / ("win98." + format);
        MakeEmptyImage(raw, (63 + kFat16Sectors) * kSector);
        WriteTable(raw, 0, {{0x80, 0x06, 63, kFat16Sectors}});
        MakeFat(raw, 63, kFat16Sectors, 16);
        PutFile(VolumeAt(raw, 63), "MSDOS.SYS", kSystemFile);
        // The disk is made raw, where the helpers can reach its sectors, and only then converted.
        Tool("qemu-img", {"convert", "-f", "raw", "-O", format, raw.string(), image.string()});
        {
            // The block closes the store before QEMU's tools look at the image, so they meet
            // neither its lock nor an unfinished write.
            auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
                << std::get<std::string>(opened);
            TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
            TBootOptions options = store.LoadBootOptions();
            EXPECT_EQ(options.BootDelay, 30);
            options.BootDelay = 7;
            store.SaveBootOptions(options);
        }
        EXPECT_NE(Tool("qemu-img", {"info", image.string()}).find("file format: " + format),
                  std::string::npos);
        Tool("qemu-img", {"check", image.string()});
        const fs::path back = scratch / "back.img";
        // Converted back to raw, the volume is at sector 63 again and can be read by the same
        // helpers, through QEMU's reading of the format and not through the code under test.
        Tool("qemu-img", {"convert", "-O", "raw", image.string(), back.string()});
        EXPECT_NE(GetFile(VolumeAt(back, 63), "MSDOS.SYS").find("BootDelay=7\r\n"),
                  std::string::npos);
        EXPECT_EQ(AttributesOf(VolumeAt(back, 63), "MSDOS.SYS"), "ASHR");
        EXPECT_EQ(GetFile(VolumeAt(back, 63), "MSDOS.INI"), kSystemFile);
        EXPECT_EQ(CheckVolume(back, 63, kFat16Sectors), "");
    }
}

TEST(DiskImageFailure, AFullVolumeFailsTheSaveWithTheImageNamedAndKeepsTheFile) {
    TScratchFolder scratch;
    const fs::path image = scratch / "full.img";
    MakeEmptyImage(image, 2880 * kSector);
    MakeFat(image, 0, 2880, 12);
    const std::string volume = VolumeAt(image, 0);
    PutFile(volume, "MSDOS.SYS", kSystemFile);
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened));
    TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
    // The load has to come before the filling, as it needs room for MSDOS.BAK.
    TBootOptions options = store.LoadBootOptions();
    // Whatever room is left after the start copy, taken by one file.
    const std::string listing = Tool("mdir", {"-i", volume, "::/"});
    const std::size_t bytesFree = listing.rfind(" bytes free");
    ASSERT_NE(bytesFree, std::string::npos) << listing;
    // The number may be split into groups, so the digits are gathered from the start of its line:
    // "1 457 664 bytes free" gives 1457664. Without a line break before it, npos + 1 wraps to 0,
    // the start of the listing.
    std::size_t start = listing.rfind('\n', bytesFree) + 1;
    std::string digits;
    for (std::size_t i = start; i < bytesFree; ++i)
        if (listing[i] >= '0' && listing[i] <= '9')
            digits += listing[i];
    PutFile(volume, "FILLER.BIN", std::string(std::stoul(digits), 'x'), "");
    // Read after the load, so the comparison below covers the failed save alone.
    const std::string before = GetFile(volume, "MSDOS.SYS");
    // Gives the save a change to write.
    options.Logo = !options.Logo;
    try {
        store.SaveBootOptions(options);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "the save into a full volume did not fail";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to MSDOS.SYS in '" + image.string() + "'");
    }
    // The old text must survive whole, neither cut short nor partly replaced.
    EXPECT_EQ(GetFile(volume, "MSDOS.SYS"), before);
    std::vector<std::string> names = RootNames(volume);
    std::sort(names.begin(), names.end());
    // No room for the save copy either: a copy that fails is let go.
    EXPECT_EQ(names, (std::vector<std::string>{"FILLER.BIN", "MSDOS.BAK", "MSDOS.SYS"}));
}

TEST(DiskImageNames, ASystemFileNamedInLowerCaseIsFoundAndReplaced) {
    TScratchFolder scratch;
    const fs::path image = scratch / "lower.img";
    MakeEmptyImage(image, 2880 * kSector);
    MakeFat(image, 0, 2880, 12);
    const std::string volume = VolumeAt(image, 0);
    PutFile(volume, "msdos.sys", kSystemFile, ""); // a long name that keeps the lower case
    // Makes sure the volume really keeps the name in lower case; in upper case the rest of the
    // test would prove nothing.
    ASSERT_EQ(RootNames(volume), std::vector<std::string>{"msdos.sys"});

    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
        << std::get<std::string>(opened);
    TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
    TBootOptions options = store.LoadBootOptions();
    EXPECT_EQ(options.BootDelay, 30);
    options.BootDelay = 5;
    store.SaveBootOptions(options);
    // Capitals sort ahead of small letters, which puts msdos.sys last in the expected list.
    std::vector<std::string> names = RootNames(volume);
    std::sort(names.begin(), names.end());
    // Replaced in place: the file keeps the long name it had.
    EXPECT_EQ(names, (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "msdos.sys"}));
    // Asked for in capitals, the file is still found, since FAT names are matched without regard
    // to case.
    EXPECT_NE(GetFile(volume, "MSDOS.SYS").find("BootDelay=5\r\n"), std::string::npos);
}

} // namespace
} // namespace quorbin
