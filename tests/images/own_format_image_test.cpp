// The store on the boot volume of a VDI or a VMDK, read and written by our
// own engines: QEMU converts a raw FAT image to a dynamic or fixed VDI, or a
// sparse or flat VMDK, Quorbin saves into it and into a raw copy alike, and
// QEMU's tools then find the image clean and its disk equal to the raw copy.
#include "boot_store.h"
#include "disk_image.h"
#include "disk_images.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace quorbin {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kSectors = 32 * 1024 * 1024 / kSector;

const std::string kSystemFile = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n\r\n[Options]\r\n"
                                "BootMulti=1\r\nBootGUI=0\r\nBootDelay=0x1E\r\nLogo=0\r\n";

struct TOwnFormatKind {
    const char* Name;
    const char* Format;               // QEMU's name of it, and the image's ending
    std::vector<std::string> Options; // to qemu-img convert -O format
};

void PrintTo(const TOwnFormatKind& kind, std::ostream* out) {
    *out << kind.Name;
}

// Loads the image's options and saves them with the logo on and a delay of 4.
void SaveThrough(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveFiles>>(opened))
        << std::get<std::string>(opened);
    TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
    TBootOptions options = store.LoadBootOptions();
    EXPECT_FALSE(options.Logo);
    EXPECT_EQ(options.BootDelay, 30);
    options.Logo = true;
    options.BootDelay = 4;
    store.SaveBootOptions(options);
}

// The bytes of a 32-byte directory entry that hold times and dates: its
// creation time and date, its last access date, its write time and date.
constexpr int kEntryTimeBytes = 11;
bool IsEntryTimeByte(std::size_t at) {
    const std::size_t within = at % 32;
    return (within >= 13 && within < 20) || (within >= 22 && within < 26);
}

class OwnFormatImageTest : public ::testing::TestWithParam<TOwnFormatKind> {};

TEST_P(OwnFormatImageTest, ASaveEqualsTheSameSaveOnARawCopyAndQemuChecksItClean) {
    TScratchFolder scratch;
    const fs::path raw = scratch / "win98.img";
    MakeEmptyImage(raw, (kStart + kSectors) * kSector);
    WriteTable(raw, 0, {{0x80, 0x06, kStart, kSectors}});
    MakeFat(raw, kStart, kSectors, 16);
    PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", kSystemFile);
    const std::string format = GetParam().Format;
    const fs::path image = scratch / ("win98." + format);
    std::vector<std::string> convert = {"convert", "-f", "raw", "-O", format};
    convert.insert(convert.end(), GetParam().Options.begin(), GetParam().Options.end());
    convert.insert(convert.end(), {raw.string(), image.string()});
    Tool("qemu-img", convert);

    SaveThrough(image);
    SaveThrough(raw);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string saved = GetFile(VolumeAt(raw, kStart), "MSDOS.SYS");
    EXPECT_NE(saved.find("Logo=1\r\n"), std::string::npos) << saved;
    std::string said;
    EXPECT_EQ(ToolStatus("qemu-img", {"check", "-f", format, image.string()}, &said), 0) << said;
    EXPECT_NE(said.find("No errors were found"), std::string::npos) << said;
    // The two disks alike but for the times of the directory entries the
    // saves wrote a moment apart (the creation time counts hundredths of a
    // second); qemu-img compare would stop at the first of those.
    const fs::path readBack = scratch / "read back.img";
    Tool("qemu-img", {"convert", "-f", format, "-O", "raw", image.string(), readBack.string()});
    const std::string fromImage = ReadBytes(readBack);
    const std::string fromRaw = ReadBytes(raw);
    ASSERT_EQ(fromImage.size(), fromRaw.size());
    int differing = 0;
    for (std::size_t at = 0; at < fromRaw.size(); ++at) {
        if (fromImage[at] == fromRaw[at])
            continue;
        ++differing;
        EXPECT_TRUE(IsEntryTimeByte(at)) << "the disks differ at byte " << at;
    }
    EXPECT_LE(differing, 4 * kEntryTimeBytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnFormatImageTest,
                         ::testing::Values(TOwnFormatKind{"DynamicVdi", "vdi", {}},
                                           TOwnFormatKind{"FixedVdi", "vdi", {"-o", "static=on"}},
                                           TOwnFormatKind{"MonolithicSparseVmdk", "vmdk", {}},
                                           TOwnFormatKind{"TwoGbMaxExtentFlatVmdk",
                                                          "vmdk",
                                                          {"-o", "subformat=twoGbMaxExtentFlat"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
