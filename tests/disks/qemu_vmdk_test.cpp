// Our VMDK engine against QEMU's own tools: each subformat QEMU makes is
// read as QEMU wrote it and saved so that QEMU reads what we wrote, checks
// it clean and compares it equal to a raw copy given the same writes; a
// child written into while its parent stays byte for byte as it was; a
// grain addition cut off at each step, and what qemu-img check then says;
// the locks of the descriptor and of every extent seen both ways.
#include "fault_file.h"
#include "image_disk.h"
#include "qemu_cut_writes.h"
#include "qemu_tools.h"
#include "test_files.h"
#include "vmdk_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSize = 8 * kMegabyte;

struct TVmdkKind {
    const char* Name;
    // An empty disk of kDiskSize bytes in `folder`; its descriptor's path.
    std::function<fs::path(const fs::path& folder)> Make;
};

void PrintTo(const TVmdkKind& kind, std::ostream* out) {
    *out << kind.Name;
}

std::function<fs::path(const fs::path&)> Created(std::vector<std::string> options) {
    return [options](const fs::path& folder) {
        const fs::path image = folder / "disk.vmdk";
        std::vector<std::string> create = {"create", "-f", "vmdk"};
        create.insert(create.end(), options.begin(), options.end());
        create.insert(create.end(), {image.string(), std::to_string(kDiskSize)});
        QemuOk("qemu-img", create);
        return image;
    };
}

// A descriptor file of our own over three extents QEMU made: a sparse one
// of 2 MB, 2 MB of a flat file from its sector 2048, and a sparse one with
// zeroed grains of 4 MB.
fs::path ThreeExtents(const fs::path& folder) {
    QemuOk("qemu-img", {"create", "-f", "vmdk", (folder / "s1.vmdk").string(), "2M"});
    QemuOk("qemu-img",
           {"create", "-f", "vmdk", "-o", "zeroed_grain=on", (folder / "s3.vmdk").string(), "4M"});
    WriteBytes(folder / "f2.bin", std::string(3 * kMegabyte, '\0'));
    const fs::path image = folder / "disk.vmdk";
    WriteBytes(image, "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=ffffffff\n"
                      "createType=\"twoGbMaxExtentSparse\"\n\n# Extent description\n"
                      "RW 4096 SPARSE \"s1.vmdk\"\nRW 4096 FLAT \"f2.bin\" 2048\n"
                      "RW 8192 SPARSE \"s3.vmdk\"\n\n#DDB\nddb.adapterType = \"ide\"\n");
    return image;
}

const TVmdkKind kKinds[] = {
    {"MonolithicSparse", Created({})},
    {"MonolithicSparseWithZeroedGrains", Created({"-o", "zeroed_grain=on"})},
    {"TwoGbMaxExtentSparse", Created({"-o", "subformat=twoGbMaxExtentSparse"})},
    {"MonolithicFlat", Created({"-o", "subformat=monolithicFlat"})},
    {"TwoGbMaxExtentFlat", Created({"-o", "subformat=twoGbMaxExtentFlat"})},
    {"ThreeExtentsOfTwoKinds", ThreeExtents},
};

// Where QEMU writes first (qemu-io), then zeroes a grain of what it wrote
// (a zeroed grain entry where the image has them); then where we write:
// into grains QEMU placed and the zeroed one, into new ones, across grains
// and extents, off sector boundaries.
const TPlace kQemuWrites[] = {{1 * kMegabyte, 256 * 1024}, {5 * kMegabyte + 512, 512}};
const TPlace kQemuZeroes = {1 * kMegabyte + 64 * 1024, 64 * 1024};
const TPlace kOurWrites[] = {{1 * kMegabyte + 1000, 5000}, {1 * kMegabyte + 64 * 1024 + 100, 10},
                             {2 * kMegabyte - 700, 1400},  {4 * kMegabyte - 100, 300},
                             {6 * kMegabyte + 3, 70000},   {kDiskSize - 512, 512}};

bool QemuChecksClean(const fs::path& image, std::string* said) {
    return Qemu("qemu-img", {"check", "-f", "vmdk", image.string()}, said) == 0 &&
           said->find("No errors were found") != std::string::npos;
}

class QemuVmdkTest : public ::testing::TestWithParam<TVmdkKind> {
protected:
    TScratchFolder scratch;
};

TEST_P(QemuVmdkTest, EachReadsExactlyWhatTheOtherWroteAndQemuChecksItClean) {
    const fs::path image = GetParam().Make(scratch.Path());
    std::string expected(kDiskSize, '\0');
    int seed = 1;
    QemuWritesEach(image, "vmdk", kQemuWrites, seed, expected);
    QemuOk("qemu-io", {"-f", "vmdk", "-c",
                       "write -z " + std::to_string(kQemuZeroes.Offset) + " " +
                           std::to_string(kQemuZeroes.Length),
                       image.string()});
    expected.replace(kQemuZeroes.Offset, kQemuZeroes.Length, std::string(kQemuZeroes.Length, '\0'));
    ASSERT_TRUE(QemuReads(image, "vmdk") == expected);
    {
        auto opened = OpenImageDisk(image, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        EXPECT_EQ(std::get<TImageDisk>(opened).Format, TImageFormat::Vmdk);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        ASSERT_EQ(disk.Size(), kDiskSize);
        EXPECT_TRUE(ReadAll(disk) == expected) << "we read other bytes than QEMU wrote";
        ASSERT_NO_FATAL_FAILURE(WritePatterns(disk, kOurWrites, seed, expected));
        ASSERT_FALSE(disk.Flush());
    }
    EXPECT_TRUE(QemuReads(image, "vmdk") == expected) << "QEMU reads other bytes than we wrote";
    std::string said;
    EXPECT_TRUE(QemuChecksClean(image, &said)) << said;
    const fs::path raw = scratch / "expected.raw";
    WriteBytes(raw, expected);
    QemuOk("qemu-img", {"compare", "-f", "vmdk", "-F", "raw", image.string(), raw.string()});
}

INSTANTIATE_TEST_SUITE_P(Kinds, QemuVmdkTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

// A child QEMU made over a parent it wrote: we read the parent's bytes
// through the child and write into the child only; QEMU reads the child as
// we wrote it, and the parent's file has not changed by a byte.
TEST(QemuVmdkParent, AChildIsWrittenAloneAndItsParentStaysAsItWas) {
    TScratchFolder scratch;
    const fs::path parent = scratch / "base.vmdk";
    const fs::path child = scratch / "child.vmdk";
    QemuOk("qemu-img", {"create", "-f", "vmdk", parent.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-io", {"-f", "vmdk", "-c", "write -P 0x41 0 1M", parent.string()});
    QemuOk("qemu-img", {"create", "-f", "vmdk", "-b", "base.vmdk", "-F", "vmdk", child.string()});
    QemuOk("qemu-io", {"-f", "vmdk", "-c", "write -P 0x42 4M 64K", child.string()});
    const std::string parentFile = ReadBytes(parent);
    std::string expected(kDiskSize, '\0');
    expected.replace(0, kMegabyte, std::string(kMegabyte, 'A'));
    expected.replace(4 * kMegabyte, 64 * 1024, std::string(64 * 1024, 'B'));
    {
        auto opened = OpenImageDisk(child, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        TDisk& disk = *std::get<TImageDisk>(opened).Disk;
        EXPECT_TRUE(ReadAll(disk) == expected) << "we read other bytes than QEMU wrote";
        const std::string bytes = Pattern(3000, 5);
        // Into a grain the child has not written: the parent's bytes around.
        ASSERT_FALSE(disk.Write(100 * 1024 + 7, bytes));
        expected.replace(100 * 1024 + 7, bytes.size(), bytes);
        ASSERT_FALSE(disk.Flush());
    }
    EXPECT_TRUE(ReadBytes(parent) == parentFile) << "the parent was written";
    EXPECT_TRUE(QemuReads(child, "vmdk") == expected);
    std::string said;
    EXPECT_TRUE(QemuChecksClean(child, &said)) << said;
}

TEST(QemuVmdkParent, AParentWrittenAfterTheChildWasMadeOrMissingIsRefused) {
    TScratchFolder scratch;
    const fs::path parent = scratch / "base.vmdk";
    const fs::path child = scratch / "child.vmdk";
    QemuOk("qemu-img", {"create", "-f", "vmdk", parent.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-img", {"create", "-f", "vmdk", "-b", "base.vmdk", "-F", "vmdk", child.string()});
    {
        auto opened = OpenImageDisk(parent, TImageAccess::ReadWrite);
        ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
        ASSERT_FALSE(std::get<TImageDisk>(opened).Disk->Write(0, std::string(512, 'p')));
    }
    const std::string childFile = ReadBytes(child);
    auto refused = OpenImageDisk(child, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find(
                  "cannot be opened as a VMDK: its parent 'base.vmdk' was changed after it "
                  "was made"),
              std::string::npos)
        << std::get<std::string>(refused);
    fs::remove(parent);
    refused = OpenImageDisk(child, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("its parent 'base.vmdk' cannot be opened"),
              std::string::npos)
        << std::get<std::string>(refused);
    EXPECT_NE(std::get<std::string>(refused).find((scratch / "base.vmdk").string()),
              std::string::npos)
        << std::get<std::string>(refused);
    EXPECT_TRUE(ReadBytes(child) == childFile);
}

TEST(QemuVmdkExtents, AMissingExtentIsRefusedNamingIt) {
    TScratchFolder scratch;
    const fs::path image = Created({"-o", "subformat=twoGbMaxExtentFlat"})(scratch.Path());
    fs::remove(scratch / "disk-f001.vmdk");
    const std::string descriptor = ReadBytes(image);
    auto refused = OpenImageDisk(image, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused),
              "'" + image.string() +
                  "' cannot be opened as a VMDK: its extent 'disk-f001.vmdk' "
                  "cannot be opened: Unable to open '" +
                  (scratch / "disk-f001.vmdk").string() +
                  "' for reading: No such file or directory");
    EXPECT_TRUE(ReadBytes(image) == descriptor);
}

// A streamOptimized VMDK QEMU made from a disk of grains of noise, of text
// and of nothing: our engine decodes each grain as QEMU wrote it, and
// refuses to write it, saying so, with the file unchanged.
TEST(QemuVmdkStream, ItsCompressedGrainsAreReadByOurEngineAndItIsNeverWritten) {
    TScratchFolder scratch;
    std::string bytes(kDiskSize, '\0');
    bytes.replace(0, kMegabyte, Pattern(kMegabyte, 5));
    for (std::uint64_t at = 3 * kMegabyte; at < 3 * kMegabyte + 200 * 1024; at += 13)
        bytes.replace(at, 13, "BootMulti=1\r\n");
    std::uint32_t noise = 1;
    for (std::uint64_t at = 6 * kMegabyte; at < 6 * kMegabyte + 300 * 1024; ++at) {
        noise = noise * 1103515245 + 12345;
        bytes[at] = static_cast<char>(noise >> 24);
    }
    const fs::path raw = scratch / "made.raw";
    const fs::path vmdk = scratch / "disk.vmdk";
    WriteBytes(raw, bytes);
    QemuOk("qemu-img", {"convert", "-f", "raw", "-O", "vmdk", "-o", "subformat=streamOptimized",
                        raw.string(), vmdk.string()});
    const std::string file = ReadBytes(vmdk);
    auto refused = OpenImageDisk(vmdk, TImageAccess::ReadWrite);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused),
              "'" + vmdk.string() +
                  "' is a streamOptimized VMDK, which is read here but written by neither this "
                  "program nor QEMU: to change it, convert it first (qemu-img convert -O vmdk, "
                  "or -O raw)");
    auto opened = OpenImageDisk(vmdk, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened)) << std::get<std::string>(opened);
    TDisk& disk = *std::get<TImageDisk>(opened).Disk;
    EXPECT_NE(dynamic_cast<TVmdkDisk*>(&disk), nullptr) << "not read by our own engine";
    EXPECT_TRUE(ReadAll(disk) == bytes);
    EXPECT_TRUE(disk.Write(0, std::string(512, 'x')));
    opened = std::string();
    EXPECT_TRUE(ReadBytes(vmdk) == file);
}

// A disk that ends part way into its last grain, converted by QEMU: the
// last grain reads as far as the disk goes, compressed or not, and a write
// there (where the subformat takes one) reads back in QEMU.
TEST(QemuVmdkShortLastGrain, TheDiskReadsToItsEndInEverySubformat) {
    for (const char* subformat : {"monolithicSparse", "streamOptimized", "monolithicFlat"}) {
        SCOPED_TRACE(subformat);
        TScratchFolder scratch;
        std::string bytes = Pattern(kMegabyte + 512, 11);
        const fs::path raw = scratch / "made.raw";
        const fs::path vmdk = scratch / "disk.vmdk";
        WriteBytes(raw, bytes);
        QemuOk("qemu-img", {"convert", "-f", "raw", "-O", "vmdk", "-o",
                            std::string("subformat=") + subformat, raw.string(), vmdk.string()});
        const bool stream = std::string(subformat) == "streamOptimized";
        {
            auto opened =
                OpenImageDisk(vmdk, stream ? TImageAccess::Read : TImageAccess::ReadWrite);
            ASSERT_TRUE(std::holds_alternative<TImageDisk>(opened))
                << std::get<std::string>(opened);
            TDisk& disk = *std::get<TImageDisk>(opened).Disk;
            ASSERT_EQ(disk.Size(), bytes.size());
            EXPECT_TRUE(ReadAll(disk) == bytes);
            if (!stream) {
                ASSERT_FALSE(disk.Write(kMegabyte, std::string(512, 'L')));
                bytes.replace(kMegabyte, 512, std::string(512, 'L'));
            }
        }
        EXPECT_TRUE(QemuReads(vmdk, "vmdk") == bytes);
    }
}

// A grain addition to QEMU's own monolithicSparse VMDK failing at each of
// its steps: QEMU reads the disk as it was, or once the main entry is in,
// as it is meant to be; its check says "No errors were found" every time,
// as a grain that nothing names yet at the end of the file is no fault to
// it (it counts no leaks in a VMDK).
class QemuVmdkCutTest : public ::testing::TestWithParam<TFault> {};

TEST_P(QemuVmdkCutTest, QemuReadsTheOldDiskOrTheNewAndChecksItClean) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vmdk";
    QemuOk("qemu-img", {"create", "-f", "vmdk", image.string(), std::to_string(kDiskSize)});
    QemuOk("qemu-io", {"-f", "vmdk", "-c", "write -P 0x61 0 4096", image.string()});
    const std::string previousFile = ReadBytes(image);
    const std::string before = QemuReads(image, "vmdk");
    const std::string bytes = Pattern(3000, 9);
    std::string after = before;
    after.replace(3 * kMegabyte + 100, bytes.size(), bytes);
    bool sawOld = false;
    bool sawNew = false;
    WriteFailingAtEachStep(
        image, previousFile, GetParam(), "vmdk", 3 * kMegabyte + 100, bytes,
        [](std::shared_ptr<TContainerFile> file) {
            return OpenVmdkDisk(std::move(file), nullptr, nullptr);
        },
        [&](int at, bool failed, const std::string& now) {
            std::string said;
            EXPECT_TRUE(QemuChecksClean(image, &said)) << said;
            if (!failed) {
                EXPECT_TRUE(now == after);
                return; // past the last step
            }
            ASSERT_TRUE(now == before || now == after) << "neither the old disk nor the new";
            (now == before ? sawOld : sawNew) = true;
            ASSERT_LT(at, 20) << "a grain addition takes far fewer steps";
        });
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew) << "no failure came after the main entry was in";
}

INSTANTIATE_TEST_SUITE_P(Faults, QemuVmdkCutTest,
                         ::testing::Values(TFault::FailWrite, TFault::CutWrite, TFault::FailFlush,
                                           TFault::NoSpace),
                         FaultName<::testing::TestParamInfo<TFault>>);

} // namespace
} // namespace quorbin
