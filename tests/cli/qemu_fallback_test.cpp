// A qcow2 with a feature the program's own engine does not handle goes
// through QEMU's view on Linux, for --show and for --set as QEMU writes it;
// a damaged one with such a feature is still refused by the engine's check
// and never handed to QEMU. Each image is made by QEMU's own tools from one
// small raw FAT disk, run as a user runs the program.
#include "disk_images.h"
#include "program_run.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kVolumeSectors = 16 * 1024 * 1024 / kSector;

// The header fields a test changes by hand, big-endian as on disk.
constexpr std::size_t kL1TableOffsetField = 40;
constexpr std::size_t kIncompatibleField = 72;
constexpr std::uint64_t kEntryOffsetMask = 0x00fffffffffffe00ull;
constexpr std::uint64_t kCompressedBit = 1ull << 62;

std::uint64_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
}

// A raw disk with one active FAT16 partition holding the Windows 98 system
// file.
void MakeRawDisk(const fs::path& raw) {
    MakeEmptyImage(raw, (kStart + kVolumeSectors) * kSector);
    WriteTable(raw, 0, {{0x80, 0x06, kStart, static_cast<std::uint32_t>(kVolumeSectors)}});
    MakeFat(raw, kStart, kVolumeSectors, 16);
    PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", Windows98SystemFile());
}

// The system file of the disk of `image` (or of its snapshot `snapshot`)
// as QEMU reads it.
std::string SystemFileOf(const fs::path& image, const fs::path& scratch,
                         const std::string& snapshot = {}) {
    const fs::path raw = scratch / "read back.img";
    fs::remove(raw);
    std::vector<std::string> convert = {"convert", "-f", "qcow2", "-O", "raw"};
    if (!snapshot.empty())
        convert.insert(convert.end(), {"-l", "snapshot.name=" + snapshot});
    convert.insert(convert.end(), {image.string(), raw.string()});
    Tool("qemu-img", convert);
    return GetFile(VolumeAt(raw, kStart), "MSDOS.SYS");
}

// The image's dirty bit set, as QEMU leaves it when cut off while its
// refcounts are behind.
void SetDirtyBit(const fs::path& image) {
    std::string bytes = ReadBytes(image);
    PutBigEndian(bytes, kIncompatibleField, BigEndian(bytes, kIncompatibleField) | 1);
    WriteBytes(image, bytes);
}

// The second cluster of the first L2 table's disk pointed at the first's
// cluster of the file: two clusters of the disk on one of the file.
void ShareTwoDataClusters(const fs::path& image) {
    std::string bytes = ReadBytes(image);
    const std::uint64_t l1 = BigEndian(bytes, kL1TableOffsetField);
    const std::uint64_t l2 = BigEndian(bytes, l1) & kEntryOffsetMask;
    ASSERT_NE(l2, 0u);
    std::size_t first = 0;
    for (std::size_t at = l2;; at += 8) {
        ASSERT_LT(at + 8, bytes.size()) << "no two data clusters in the first L2 table";
        const std::uint64_t entry = BigEndian(bytes, at);
        // Compressed clusters may share theirs: a standard one only.
        if ((entry & kEntryOffsetMask) == 0 || (entry & kCompressedBit) != 0)
            continue;
        if (first == 0) {
            first = at;
            continue;
        }
        PutBigEndian(bytes, at, BigEndian(bytes, first));
        break;
    }
    WriteBytes(image, bytes);
}

bool QemuViewUsable() {
    return !FindTool("qemu-img").empty() && !FindTool("qemu-storage-daemon").empty() &&
           ::access("/dev/fuse", R_OK | W_OK) == 0;
}

bool QemuHasZstd(const fs::path& scratch) {
    return ToolStatus("qemu-img", {"create", "-q", "-f", "qcow2", "-o", "compression_type=zstd",
                                   (scratch / "zstd probe.qcow2").string(), "1M"}) == 0;
}

struct TFallbackRow {
    const char* Name;
    std::vector<std::string> ConvertOptions; // qemu-img convert -O qcow2 ...
    std::function<void(const fs::path&)> Afterwards = nullptr;
    const char* Snapshot = nullptr; // made before the save, there after it
    bool NeedsZstd = false;
    friend void PrintTo(const TFallbackRow& row, std::ostream* out) { *out << row.Name; }
};

class QemuFallback : public ::testing::TestWithParam<TFallbackRow> {
protected:
    void SetUp() override {
        if (!QemuViewUsable())
            GTEST_SKIP() << "needs qemu-img, qemu-storage-daemon and /dev/fuse";
        if (GetParam().NeedsZstd && !QemuHasZstd(scratch_.Path()))
            GTEST_SKIP() << "this QEMU has no zstd";
        MakeRawDisk(raw_);
        std::vector<std::string> convert = {"convert", "-q", "-f", "raw", "-O", "qcow2"};
        convert.insert(convert.end(), GetParam().ConvertOptions.begin(),
                       GetParam().ConvertOptions.end());
        convert.insert(convert.end(), {raw_.string(), image_.string()});
        Tool("qemu-img", convert);
        if (GetParam().Snapshot)
            Tool("qemu-img", {"snapshot", "-c", GetParam().Snapshot, image_.string()});
        if (GetParam().Afterwards)
            GetParam().Afterwards(image_);
    }

    TScratchFolder scratch_;
    const fs::path raw_ = scratch_ / "source.img";
    const fs::path image_ = scratch_ / "win98.qcow2";
};

TEST_P(QemuFallback, ShowReadsAndSetSavesThroughQemuLeavingTheImageCleanAndItsSnapshot) {
    const TFallbackRow& row = GetParam();
    const TProgramRun before = RunProgram({"--show", image_.string()});
    ASSERT_EQ(before.Status, 0) << before.Err;
    EXPECT_NE(before.Out.find("BootGUI=1\n"), std::string::npos) << before.Out;

    const TProgramRun set =
        RunProgram({"--set", "Logo=0", "--set", "BootDelay=5", image_.string()});
    ASSERT_EQ(set.Status, 0) << set.Err;
    EXPECT_EQ(set.Out + set.Err, "");

    std::string said;
    EXPECT_EQ(ToolStatus("qemu-img", {"check", "-f", "qcow2", image_.string()}, &said), 0) << said;
    EXPECT_NE(said.find("No errors were found"), std::string::npos) << said;
    const std::string saved = SystemFileOf(image_, scratch_.Path());
    EXPECT_NE(saved.find("\r\nLogo=0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nBootDelay=5\r\n"), std::string::npos) << saved;
    const TProgramRun after = RunProgram({"--show", image_.string()});
    ASSERT_EQ(after.Status, 0) << after.Err;
    EXPECT_NE(after.Out.find("Logo=0\n"), std::string::npos) << after.Out;

    if (row.Snapshot) {
        const std::string listed = Tool("qemu-img", {"snapshot", "-l", image_.string()});
        EXPECT_NE(listed.find(row.Snapshot), std::string::npos) << listed;
        EXPECT_EQ(SystemFileOf(image_, scratch_.Path(), row.Snapshot), Windows98SystemFile())
            << "the snapshot does not hold the disk as it was before the save";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Features, QemuFallback,
    ::testing::Values(TFallbackRow{"InternalSnapshot", {}, nullptr, "before-save"},
                      TFallbackRow{"DirtyBit", {"-o", "compat=1.1"}, SetDirtyBit},
                      TFallbackRow{
                          "Zstd", {"-c", "-o", "compression_type=zstd"}, nullptr, nullptr, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A damaged image the engine would leave to QEMU for its feature: refused
// with the engine's words before QEMU sees it (QEMU would mend a dirty
// image's refcounts at its open, and write either), the file unchanged.
class DamagedFallback : public QemuFallback {};

TEST_P(DamagedFallback, SetIsRefusedNamingTheDamageAndTheFileIsUnchanged) {
    const std::string bytes = ReadBytes(image_);
    const TProgramRun set = RunProgram({"--set", "Logo=0", image_.string()});
    EXPECT_NE(set.Status, 0);
    EXPECT_NE(set.Err.find("' can only be read: it is damaged: "), std::string::npos) << set.Err;
    EXPECT_NE(set.Err.find(" share the cluster of the file at "), std::string::npos) << set.Err;
    EXPECT_NE(set.Err.find("Nothing was written; run qemu-img check -r all on it"),
              std::string::npos)
        << set.Err;
    EXPECT_TRUE(ReadBytes(image_) == bytes) << "the refused --set changed the image";
}

INSTANTIATE_TEST_SUITE_P(
    Features, DamagedFallback,
    ::testing::Values(
        TFallbackRow{"InternalSnapshot", {}, ShareTwoDataClusters, "before-save"},
        TFallbackRow{"DirtyBit",
                     {"-o", "compat=1.1"},
                     [](const fs::path& image) {
                         ShareTwoDataClusters(image);
                         SetDirtyBit(image);
                     }},
        TFallbackRow{"Zstd", {"-o", "compression_type=zstd"}, ShareTwoDataClusters, nullptr, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
