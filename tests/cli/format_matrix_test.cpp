// quorbin --set and --show on every format and shape of image QEMU's own
// tools make, run as a user runs them. Each row makes its image from one
// raw FAT disk; the same --set goes into the image and into a raw copy of
// that disk. Then QEMU judges: qemu-img check finds nothing in the image,
// qemu-img compare finds its disk equal to the raw copy's, and a sector of
// the system file that qemu-io writes into the image is what --show reads.
// A format the program does not read itself goes through QEMU's view, which
// needs FUSE; the row says so when it cannot run.
#include "disk_images.h"
#include "image_formats.h"
#include "program_run.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 63;

// A few keys: one appended, one changed in place early in the file (so
// that its first sector differs from the copies'), one changed late.
const std::vector<std::string> kSet = {"--set",      "Logo=0", "--set",
                                       "AutoScan=2", "--set",  "BootDelay=5"};

// How the row's image comes from the raw disk.
enum class TShape {
    Copied,       // the raw disk itself
    Converted,    // qemu-img convert -O DRIVER OPTIONS
    BackingChild, // an empty qcow2 child over a qcow2 converted from it
};

struct TMatrixRow {
    const char* Name;
    TImageFormat Format;
    const char* Driver;    // QEMU's name of the format
    const char* Extension; // of the image's file
    std::vector<std::string> Options = {};
    TShape Shape = TShape::Converted;
    int FatBits = 16;
    bool Writable = true;  // false: a --set is refused naming the subformat
    bool Checkable = true; // qemu-img check knows the format
    friend void PrintTo(const TMatrixRow& row, std::ostream* out) { *out << row.Name; }
};

std::uint64_t VolumeSectors(int fatBits) {
    return (fatBits == 32 ? 40 : 16) * 1024 * 1024 / kSector;
}

// A raw disk with one active FAT partition holding the Windows 98 system file.
void MakeRawDisk(const fs::path& raw, int fatBits) {
    const std::uint64_t sectors = VolumeSectors(fatBits);
    MakeEmptyImage(raw, (kStart + sectors) * kSector);
    WriteTable(raw, 0,
               {{0x80, static_cast<std::uint8_t>(fatBits == 32 ? 0x0C : 0x06), kStart,
                 static_cast<std::uint32_t>(sectors)}});
    MakeFat(raw, kStart, sectors, fatBits);
    PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", Windows98SystemFile());
}

// The disk of an image of any format as a raw file, by QEMU.
fs::path RawOf(const fs::path& image, const std::string& driver, const fs::path& raw) {
    fs::remove(raw);
    Tool("qemu-img", {"convert", "-f", driver, "-O", "raw", image.string(), raw.string()});
    return raw;
}

// The bytes of a 32-byte directory entry that hold times and dates: its
// creation time and date, its last access date, its write time and date.
constexpr int kEntryTimeBytes = 11;
bool IsEntryTimeByte(std::size_t at) {
    const std::size_t within = at % 32;
    return (within >= 13 && within < 20) || (within >= 22 && within < 26);
}

// The reference disk with the times of its directory entries taken from
// the image's disk, where they may differ (the saves ran a moment apart,
// and the creation time counts hundredths of a second); anywhere else a
// difference fails the test. What is left for qemu-img compare to find is
// a difference of anything but those times.
std::string ReferenceWithTheImagesTimes(const std::string& reference, const std::string& image) {
    std::string patched = reference;
    int differing = 0;
    for (std::size_t at = 0; at < reference.size() && at < image.size(); ++at) {
        if (reference[at] == image[at] || !IsEntryTimeByte(at))
            continue;
        ++differing;
        patched[at] = image[at];
    }
    EXPECT_LE(differing, 4 * kEntryTimeBytes) << "more times differ than the saves wrote";
    return patched;
}

// Where the file's first sector lies in the disk: the one sector-aligned
// place that holds it.
std::uint64_t OffsetOfFirstSector(const std::string& disk, const std::string& file) {
    const std::string first = file.substr(0, kSector);
    const std::size_t at = disk.find(first);
    EXPECT_NE(at, std::string::npos) << "the system file's first sector is nowhere in the disk";
    EXPECT_EQ(disk.find(first, at + 1), std::string::npos) << "the first sector is there twice";
    EXPECT_EQ(at % kSector, 0u);
    return at;
}

bool QemuViewUsable() {
    return !FindTool("qemu-storage-daemon").empty() && ::access("/dev/fuse", R_OK | W_OK) == 0;
}

std::string ImageName(const TMatrixRow& row) {
    return std::string("win98.") + row.Extension;
}

class FormatMatrix : public ::testing::TestWithParam<TMatrixRow> {
protected:
    void SetUp() override {
        const TMatrixRow& row = GetParam();
        if (FindTool("qemu-img").empty() || FindTool("qemu-io").empty())
            GTEST_SKIP() << "needs qemu-img and qemu-io, the yardstick";
        if (!FileKindOf(row.Format).OwnReader && !QemuViewUsable())
            GTEST_SKIP() << FormatName(row.Format)
                         << " goes through QEMU's view in this build, which needs "
                            "qemu-storage-daemon and /dev/fuse";
        MakeRawDisk(source_, row.FatBits);
    }

    // The row's image made from `raw`.
    void MakeImage(const fs::path& raw) {
        const TMatrixRow& row = GetParam();
        switch (row.Shape) {
        case TShape::Copied:
            fs::copy_file(raw, image_);
            return;
        case TShape::Converted: {
            std::vector<std::string> convert = {"convert", "-q", "-f", "raw", "-O", row.Driver};
            convert.insert(convert.end(), row.Options.begin(), row.Options.end());
            convert.insert(convert.end(), {raw.string(), image_.string()});
            Tool("qemu-img", convert);
            return;
        }
        case TShape::BackingChild:
            Tool("qemu-img", {"convert", "-q", "-f", "raw", "-O", "qcow2", raw.string(),
                              (scratch_ / "parent.qcow2").string()});
            // Named relative to the child's folder, as a user's tools name it.
            Tool("qemu-img", {"create", "-q", "-f", "qcow2", "-b", "parent.qcow2", "-F", "qcow2",
                              image_.string()});
            parentBefore_ = ReadBytes(scratch_ / "parent.qcow2");
            return;
        }
    }

    // Every file of the image: a descriptor's extents and a child's parent too.
    std::vector<std::string> ImageFilesBytes() const {
        std::vector<std::string> bytes;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.Path()))
            if (entry.path().filename().string().starts_with("win98") ||
                entry.path().filename() == "parent.qcow2")
                bytes.push_back(entry.path().filename().string() + ":" + ReadBytes(entry.path()));
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    }

    // qemu-io writes `sector` at `offset` of the disk of `image`.
    static void QemuWrites(const fs::path& image, const std::string& driver, std::uint64_t offset,
                           const std::string& sector, const fs::path& scratch) {
        const fs::path pattern = scratch / "sector";
        WriteBytes(pattern, sector);
        Tool("qemu-io", {"-f", driver, "-c",
                         "write -q -s " + pattern.string() + " " + std::to_string(offset) + " " +
                             std::to_string(sector.size()),
                         image.string()});
    }

    TScratchFolder scratch_;
    const fs::path source_ = scratch_ / "source.img";
    const fs::path reference_ = scratch_ / "reference.img";
    const fs::path image_ = scratch_ / ImageName(GetParam());
    std::string parentBefore_;
};

TEST_P(FormatMatrix, SetLeavesQemuFindingNothingAndTheDiskOfARawCopyAndShowReadsQemusWrite) {
    const TMatrixRow& row = GetParam();
    const fs::path volumeScratch = scratch_ / "volume.img";

    if (!row.Writable) {
        // A format the program only reads: the change is put into the raw
        // disk before the image is made, and --set is refused.
        const std::string disk = ReadBytes(source_);
        const std::string file = GetFile(VolumeAt(source_, kStart), "MSDOS.SYS");
        std::string sector = file.substr(0, kSector);
        sector.replace(sector.find("BootGUI=1"), 9, "BootGUI=0");
        QemuWrites(source_, "raw", OffsetOfFirstSector(disk, file), sector, scratch_.Path());
        MakeImage(source_);
        const std::vector<std::string> before = ImageFilesBytes();
        std::vector<std::string> args = kSet;
        args.push_back(image_.string());
        const TProgramRun set = RunProgram(args);
        EXPECT_NE(set.Status, 0);
        EXPECT_NE(set.Err.find(row.Options.back().substr(row.Options.back().find('=') + 1)),
                  std::string::npos)
            << "the refusal does not name the subformat: " << set.Err;
        EXPECT_TRUE(ImageFilesBytes() == before) << "a refused --set changed the image";
        const TProgramRun shown = RunProgram({"--show", image_.string()});
        EXPECT_EQ(shown.Status, 0) << shown.Err;
        const TProgramRun fromRaw = RunProgram({"--show", source_.string()});
        EXPECT_NE(fromRaw.Out.find("BootGUI=0\n"), std::string::npos) << fromRaw.Out;
        EXPECT_EQ(shown.Out, fromRaw.Out);
        EXPECT_TRUE(ImageFilesBytes() == before) << "--show changed the image";
        return;
    }

    MakeImage(source_);
    fs::copy_file(source_, reference_);
    std::vector<std::string> args = kSet;
    args.push_back(reference_.string());
    const TProgramRun onRaw = RunProgram(args);
    ASSERT_EQ(onRaw.Status, 0) << onRaw.Err;
    args.back() = image_.string();
    const TProgramRun onImage = RunProgram(args);
    ASSERT_EQ(onImage.Status, 0) << onImage.Err;
    EXPECT_EQ(onImage.Out + onImage.Err, "");

    if (row.Checkable) {
        std::string said;
        EXPECT_EQ(ToolStatus("qemu-img", {"check", "-f", row.Driver, image_.string()}, &said), 0)
            << said;
        EXPECT_NE(said.find("No errors were found"), std::string::npos) << said;
    }
    if (row.Shape == TShape::BackingChild) {
        EXPECT_TRUE(ReadBytes(scratch_ / "parent.qcow2") == parentBefore_)
            << "the save wrote into the parent";
    }

    const std::string imageDisk = ReadBytes(RawOf(image_, row.Driver, volumeScratch));
    const std::string saved = GetFile(VolumeAt(volumeScratch, kStart), "MSDOS.SYS");
    ASSERT_NE(saved.find("\r\nLogo=0\r\n"), std::string::npos) << saved;
    const fs::path comparedTo = scratch_ / "reference with the image's times.img";
    WriteBytes(comparedTo, ReferenceWithTheImagesTimes(ReadBytes(reference_), imageDisk));
    std::string compared;
    EXPECT_EQ(
        ToolStatus("qemu-img",
                   {"compare", "-f", row.Driver, "-F", "raw", image_.string(), comparedTo.string()},
                   &compared),
        0)
        << compared;

    // qemu-io changes a key in the first sector of the system file, in the
    // image and in the raw copy alike; --show reads the change in both.
    std::string sector = saved.substr(0, kSector);
    sector.replace(sector.find("BootGUI=1"), 9, "BootGUI=0");
    const std::uint64_t offset = OffsetOfFirstSector(imageDisk, saved);
    QemuWrites(image_, row.Driver, offset, sector, scratch_.Path());
    QemuWrites(reference_, "raw", offset, sector, scratch_.Path());
    const TProgramRun shown = RunProgram({"--show", image_.string()});
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    const TProgramRun fromRaw = RunProgram({"--show", reference_.string()});
    EXPECT_NE(fromRaw.Out.find("BootGUI=0\n"), std::string::npos) << fromRaw.Out;
    EXPECT_NE(fromRaw.Out.find("Logo=0\n"), std::string::npos) << fromRaw.Out;
    EXPECT_EQ(shown.Out, fromRaw.Out);
}

std::vector<TMatrixRow> MatrixRows() {
    using F = TImageFormat;
    const auto vmdk = [](const char* name, const char* subformat) {
        return TMatrixRow{
            name, F::Vmdk, "vmdk", "vmdk", {"-o", std::string("subformat=") + subformat}};
    };
    const auto qcow2 = [](const char* name, std::vector<std::string> options) {
        return TMatrixRow{name, F::Qcow2, "qcow2", "qcow2", std::move(options)};
    };
    std::vector<TMatrixRow> rows = {
        {"Raw", F::Raw, "raw", "img", {}, TShape::Copied, 16, true, false},
        {"FixedVhd",
         F::FixedVhd,
         "vpc",
         "vhd",
         {"-o", "subformat=fixed"},
         TShape::Converted,
         16,
         true,
         false},
        {"DynamicVhd",
         F::DynamicVhd,
         "vpc",
         "vhd",
         {"-o", "subformat=dynamic"},
         TShape::Converted,
         16,
         true,
         false},
        {"VdiDynamic", F::Vdi, "vdi", "vdi"},
        {"VdiStatic", F::Vdi, "vdi", "vdi", {"-o", "static=on"}},
        qcow2("Qcow2Clusters512", {"-o", "cluster_size=512"}),
        qcow2("Qcow2Clusters64K", {"-o", "cluster_size=65536"}),
        qcow2("Qcow2Clusters2M", {"-o", "cluster_size=2M"}),
        qcow2("Qcow2Compat010", {"-o", "compat=0.10"}),
        qcow2("Qcow2Compat11", {"-o", "compat=1.1"}),
        qcow2("Qcow2LazyRefcounts", {"-o", "compat=1.1,lazy_refcounts=on"}),
        qcow2("Qcow2Compressed", {"-c"}),
        qcow2("Qcow2PreallocationOff", {"-o", "preallocation=off"}),
        qcow2("Qcow2PreallocationMetadata", {"-o", "preallocation=metadata"}),
        qcow2("Qcow2PreallocationFull", {"-o", "preallocation=full"}),
        {"Qcow2BackingChild", F::Qcow2, "qcow2", "qcow2", {}, TShape::BackingChild},
        vmdk("VmdkMonolithicSparse", "monolithicSparse"),
        vmdk("VmdkMonolithicFlat", "monolithicFlat"),
        vmdk("VmdkTwoGbMaxExtentSparse", "twoGbMaxExtentSparse"),
        vmdk("VmdkTwoGbMaxExtentFlat", "twoGbMaxExtentFlat"),
    };
    TMatrixRow stream = vmdk("VmdkStreamOptimized", "streamOptimized");
    stream.Writable = false;
    rows.push_back(stream);
    TMatrixRow fat32 = qcow2("Qcow2Fat32", {});
    fat32.FatBits = 32;
    rows.push_back(fat32);
    TMatrixRow vdiFat32 = {"VdiDynamicFat32", F::Vdi, "vdi", "vdi"};
    vdiFat32.FatBits = 32;
    rows.push_back(vdiFat32);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatMatrix, ::testing::ValuesIn(MatrixRows()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
