// The disk of an image file as the volume layer gets it: each container
// this program reads itself, the image held against a second opener, and
// the refusals that name what is wrong.
#include "image_disk.h"
#include "qcow2_images.h"
#include "test_files.h"
#include "vhd_images.h"
#include "vmdk_images.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

// This is 128 sectors of 512 bytes. The "RW 128" line in FlatDescriptor repeats that count by
// hand, so the two have to change together.
constexpr std::uint64_t kDiskSize = 64 * 1024;

// The maker is a function, so the file's bytes are built when a test asks for them and not when
// the table is initialised.
struct TContainerCase {
    const char* Name;
    std::function<std::string()> Make; // the file of an empty disk of kDiskSize bytes
    TImageFormat Format;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TContainerCase& container, std::ostream* out) {
    *out << container.Name;
}

// Each row pairs a file builder with the format the open has to recognise. The builders must agree
// on kDiskSize, because the test asserts that size for every row. The VMDK layout takes it in
// sectors: 65536 / 512 = 128.
const TContainerCase kContainers[] = {
    {"Raw", [] { return std::string(kDiskSize, '\0'); }, TImageFormat::Raw},
    {"FixedVhd", [] { return FixedVhdFile(std::string(kDiskSize, '\0')); }, TImageFormat::FixedVhd},
    {"DynamicVhd", [] { return DynamicVhdFile(kDiskSize, 4096); }, TImageFormat::DynamicVhd},
    {"MonolithicSparseVmdk",
     [] { return SparseVmdkFile(SparseLayout(kDiskSize / 512, 8, true, false, false)); },
     TImageFormat::Vmdk},
};

class ImageDiskTest : public ::testing::TestWithParam<TContainerCase> {
protected:
    // Declared before the path, because members are initialised in order and the path is built
    // from this folder.
    TScratchFolder scratch;
    fs::path image = scratch / "disk.img";
};

// Writes through one open and reads through a later one, so the bytes have to come from the file
// and not from anything the first disk kept in memory.
TEST_P(ImageDiskTest, IsTheDiskInsideWrittenAndReadBackAfterAnotherOpen) {
    WriteBytes(image, GetParam().Make());
    const std::string bytes = "written through the disk";
    {
        // The text after << is evaluated only when the assertion fails, so std::get<std::string>
        // is not reached while the result holds a disk. The same pattern is used throughout these
        // tests.
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TImageDisk& disk = std::get<TImageDisk>(opened);
        EXPECT_EQ(disk.Format, GetParam().Format);
        ASSERT_EQ(disk.Disk->Size(), kDiskSize);
        // A false result means no error. Offset 65536 - 1000 = 64536 lies 24 bytes into sector
        // 126, so the 24 bytes of text change part of one sector and do not start on a boundary.
        ASSERT_FALSE(disk.Disk->Write(kDiskSize - 1000, bytes));
        // Flushed by hand while the result can still be checked. The disk is destroyed at the end
        // of this block, which also ends its hold on the image before the second open.
        ASSERT_FALSE(disk.Disk->Flush());
    }
    auto opened = OpenImageDisk(image, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
    std::string back(bytes.size(), '\0');
    ASSERT_FALSE(std::get<TImageDisk>(opened).Disk->Read(kDiskSize - 1000, back));
    EXPECT_EQ(back, bytes);
    // Here a true result is the wanted one: a disk opened for reading has to answer a write with
    // an error.
    EXPECT_TRUE(std::get<TImageDisk>(opened).Disk->Write(0, bytes)) << "written while only read";
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Containers, ImageDiskTest, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.Name); });

// A qcow2 whose two clusters of the disk share one of the file: opened for
// writing it is refused before anything is written, naming them; opened for
// reading (which does not look at every table) it reads.
TEST(ImageDiskQcow2, ADamagedImageIsRefusedForWritingAtTheOpenAndStillRead) {
    // Builds a valid image, then redirects one table entry, so that the shared cluster is the one
    // fault the open can name.
    TScratchFolder scratch;
    const fs::path image = scratch / "shared.qcow2";
    std::string file = Qcow2File(kDiskSize, 9);
    const std::uint64_t data = AddQcow2Cluster(file, 0, 'a');
    AddQcow2Cluster(file, 1, 'b');
    // Reads the first L1 entry, eight bytes with the highest first, to find the L2 table. The top
    // bit is a flag and not part of the offset, so it is cleared before the value is used as a
    // position.
    const std::uint64_t l2 = GetBig(file, kQcowL1Cluster * 512, 8) & ~(1ull << 63);
    // Entries are eight bytes long, so cluster 1's entry is at l2 + 8.
    PutBig(file, l2 + 8, data | (1ull << 63), 8); // cluster 1 onto cluster 0's
    WriteBytes(image, file);
    auto refused = OpenImageDisk(image, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    // The whole message is compared, with the position in it. 0xa00 is 2560, or 5 * 512, so a
    // change in how the helper lays out its clusters changes this text too.
    EXPECT_EQ(std::get<std::string>(refused),
              QuotedImageName(image) +
                  " can only be read: it is damaged: cluster 0 of the disk and cluster 1 of the "
                  "disk share the cluster of the file at 0xa00. Nothing was written; run "
                  "qemu-img check -r all on it, then try again");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files into the log.
    EXPECT_TRUE(ReadBytes(image) == file);
    auto opened = OpenImageDisk(image, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
    std::string back(512, '\0');
    // Offset 512 is the start of cluster 1. It was filled with 'b', but its entry now leads to
    // cluster 0's data, so a reader has to get 'a'.
    ASSERT_FALSE(std::get<TImageDisk>(opened).Disk->Read(512, back));
    EXPECT_TRUE(back == std::string(512, 'a'));
}

struct TSecondOpen {
    const char* Name;
    TImageAccess First;
    TImageAccess Second;
    // True for one row alone, a reader beside a reader. A writer on either side makes the second
    // open fail.
    bool SecondOpens;
};

void PrintTo(const TSecondOpen& open, std::ostream* out) {
    *out << open.Name;
}

class ImageHoldTest : public ::testing::TestWithParam<TSecondOpen> {};

TEST_P(ImageHoldTest, ASecondOpenerMayOnlyReadBesideAReader) {
    TScratchFolder scratch;
    const fs::path image = scratch / "held.img";
    WriteBytes(image, std::string(kDiskSize, '\0'));
    // The image stays held for as long as this variable holds the disk, so it must outlive the
    // second attempt.
    auto first = OpenImageDisk(image, GetParam().First);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(first)) << std::get<std::string>(first);
    // A holder in the same process counts as another Quorbin: waited for
    // only briefly here.
    auto second = OpenImageDisk(image, GetParam().Second, std::chrono::milliseconds(100));
    if (GetParam().SecondOpens) {
        EXPECT_TRUE(std::holds_alternative<TImageDisk>(second)) << std::get<std::string>(second);
    } else {
        // Must be an assertion that ends the test, because the next statement takes the string out
        // and would throw if a disk were there.
        ASSERT_TRUE(std::holds_alternative<std::string>(second));
        EXPECT_EQ(std::get<std::string>(second),
                  "'" + image.string() + "' is in use by another program");
    }
    // Once the first lets go, the second opens whatever it asks for.
    first = std::string();
    // In the row of two readers this still holds a disk, so it is let go as well. The open that
    // follows then has no other holder from this test beside it.
    second = std::string();
    // Uses the default wait. The disk is a temporary, let go at the end of the statement.
    EXPECT_TRUE(std::holds_alternative<TImageDisk>(OpenImageDisk(image, GetParam().Second)));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, ImageHoldTest,
    ::testing::Values(
        TSecondOpen{"WriterThenWriter", TImageAccess::ReadWrite, TImageAccess::ReadWrite, false},
        TSecondOpen{"WriterThenReader", TImageAccess::ReadWrite, TImageAccess::Read, false},
        TSecondOpen{"ReaderThenWriter", TImageAccess::Read, TImageAccess::ReadWrite, false},
        TSecondOpen{"ReaderThenReader", TImageAccess::Read, TImageAccess::Read, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A descriptor file over one flat extent beside it.
std::string FlatDescriptor(const std::string& extent) {
    // The extent of 128 sectors is 128 * 512 = 65536 bytes, so the file named has to be kDiskSize
    // long. The name goes between the quotes unchanged, with no escaping, so it must not hold a
    // quote itself.
    return "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=ffffffff\n"
           "createType=\"monolithicFlat\"\nRW 128 FLAT \"" +
           extent + "\" 0\n";
}

// A VMDK's extent is held as the image is: while one descriptor holds it
// for writing, another descriptor that names the same file is refused,
// naming the extent; once it lets go, the other opens.
TEST(ImageDisk, AVmdkExtentIsHeldAsTheImageIs) {
    // Two descriptors share one extent. They are different files, so holding the first descriptor
    // cannot by itself get in the way of the second, and the refusal has to come from the extent.
    TScratchFolder scratch;
    WriteBytes(scratch / "disk-flat.vmdk", std::string(kDiskSize, 'f'));
    WriteBytes(scratch / "disk.vmdk", FlatDescriptor("disk-flat.vmdk"));
    WriteBytes(scratch / "other.vmdk", FlatDescriptor("disk-flat.vmdk"));
    auto first = OpenImageDisk(scratch / "disk.vmdk", TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(first)) << std::get<std::string>(first);
    auto second =
        OpenImageDisk(scratch / "other.vmdk", TImageAccess::Read, std::chrono::milliseconds(100));
    ASSERT_TRUE(std::holds_alternative<std::string>(second));
    // Both paths are in the message: the descriptor that was asked for, then the extent that is
    // held.
    EXPECT_EQ(std::get<std::string>(second),
              "'" + (scratch / "other.vmdk").string() +
                  "' cannot be opened as a VMDK: its extent 'disk-flat.vmdk' cannot be opened: '" +
                  (scratch / "disk-flat.vmdk").string() + "' is in use by another program");
    // Assigning a string destroys the disk in the variant, and the hold on the extent goes with
    // it. The next open would be refused without this.
    first = std::string();
    second = OpenImageDisk(scratch / "other.vmdk", TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(second)) << std::get<std::string>(second);
    std::string bytes(4, '\0');
    ASSERT_FALSE(std::get<TImageDisk>(second).Disk->Read(0, bytes));
    EXPECT_EQ(bytes, "ffff");
}

// Extents a descriptor file names that are not plain files beside it: each
// refused naming it, and the file it names left as it was.
TEST(ImageDisk, AVmdkExtentThatIsNotAPlainFileBesideTheDescriptorIsRefused) {
    // The descriptor lives one folder down, so that "../outside.bin" leads to a file that exists
    // and has the right size. The refusal then depends on the name and not on a missing file.
    TScratchFolder scratch;
    fs::create_directory(scratch / "images");
    fs::create_directory(scratch / "images" / "folder.vmdk");
    const fs::path outside = scratch / "outside.bin";
    WriteBytes(outside, std::string(kDiskSize, 'o'));
    const fs::path image = scratch / "images" / "disk.vmdk";
    // The reason is a std::string because the last row builds it from the scratch path at run
    // time. That row stops after the path, since the system's own wording follows and differs
    // between platforms.
    const struct {
        const char* Extent;
        std::string Reason;
    } kExtents[] = {
        {"disk.vmdk", "it names itself as its extent 'disk.vmdk'"},
        {"../outside.bin",
         "it names the extent file '../outside.bin', which is not a plain file name in its own "
         "folder"},
        {"folder.vmdk", "its extent 'folder.vmdk' cannot be opened: Unable to open '" +
                            (scratch / "images" / "folder.vmdk").string()},
    };
    for (const auto& extent : kExtents) {
        SCOPED_TRACE(extent.Extent);
        WriteBytes(image, FlatDescriptor(extent.Extent));
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        // A prefix is compared for the same reason, and the full text is printed on failure.
        EXPECT_TRUE(std::get<std::string>(opened).starts_with(
            "'" + image.string() + "' cannot be opened as a VMDK: " + extent.Reason))
            << std::get<std::string>(opened);
        // Matters most in the row where the descriptor names itself: a write to its extent would
        // land on the descriptor.
        EXPECT_EQ(ReadBytes(image), FlatDescriptor(extent.Extent));
    }
    // Checked once after the loop, which covers every row.
    EXPECT_EQ(ReadBytes(outside), std::string(kDiskSize, 'o'));
}

TEST(ImageDisk, ADamagedVhdIsRefusedNamingTheImage) {
    TScratchFolder scratch;
    const fs::path image = scratch / "damaged.vhd";
    std::string file = DynamicVhdFile(kDiskSize, 4096);
    // Flips one bit of a byte the checksum covers, so the stored sum no longer matches. Only the
    // footer in the last 512 bytes is touched, and that alone has to refuse the image.
    file[file.size() - 512 + 40] ^= 1; // inside the footer, outside its checksum
    WriteBytes(image, file);
    auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened),
              "'" + image.string() + "' cannot be opened as a VHD: its footer's checksum is wrong");
}

TEST(ImageDisk, AnImageNobodyMayWriteOpensForReadingOnly) {
    TScratchFolder scratch;
    const fs::path image = scratch / "kept.img";
    WriteBytes(image, std::string(kDiskSize, 'r'));
    // Done after the file is written, because the write bits are gone from here on.
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto opened = OpenImageDisk(image, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
    std::string first(4, '\0');
    ASSERT_FALSE(std::get<TImageDisk>(opened).Disk->Read(0, first));
    EXPECT_EQ(first, "rrrr");
    // Lets the reader go first. Otherwise the later open for writing could be refused because the
    // image is in use, and not because of its permissions.
    opened = std::string();

    // Permission bits do not stop a privileged user, so the test tries a plain open for writing.
    // If that gives no error, the refusal below cannot be expected and the test is skipped.
    TOpenFile probe;
    TOpenOptions forWriting;
    forWriting.Access = TFileAccess::ReadWrite;
    if (!probe.Open(image, forWriting))
        GTEST_SKIP() << "this user may write any file (root, or Wine run by root)";
    auto refused = OpenImageDisk(image, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    // Only the beginning is compared, because the system's own error text follows the colon.
    EXPECT_TRUE(std::get<std::string>(refused).starts_with("Unable to open '" + image.string() +
                                                           "' for writing: "))
        << std::get<std::string>(refused);
}

#ifdef _WIN32
TEST(ImageDisk, FormatsOnlyQemuReadsAreRefusedNamingTheFormat) {
    using namespace std::string_view_literals;
    TScratchFolder scratch;
    const struct {
        std::string_view Start;
        const char* Named;
    } kFormats[] = {{"vhdxfile"sv, "VHDX image"}};
    for (const auto& format : kFormats) {
        const fs::path image = scratch / "disk.img";
        // The file is called disk.img, so the format has to be recognised by its first bytes and
        // not by its extension.
        WriteBytes(image, std::string(format.Start) + std::string(4096, '\0'));
        auto opened = OpenImageDisk(image, TImageAccess::Read);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << format.Named;
        EXPECT_EQ(std::get<std::string>(opened),
                  "'" + image.string() + "' is a " + format.Named +
                      ", which this program opens only on Linux, through QEMU: convert it "
                      "to a raw image, a VHD, a VDI, a qcow2 image or a VMDK (qemu-img convert "
                      "-O raw, -O vpc, -O vdi, -O qcow2 or -O vmdk)");
    }
}
#endif

} // namespace
} // namespace quorbin
