// Quorbin's side of the exchange with the kernel's vfat driver (see
// kernel_exchange.h), run by run_in_vm.sh on the host with the images in
// QUORBIN_EXCHANGE_IMAGES: the images made and saved into before the
// virtual machine mounts them, then the kernel's file read and saved over.
// Quorbin reaches the images only as the program does, through
// OpenDiskImage and TBootStore; mkfs.fat, mtools and fsck.fat look at them
// from outside.
#include "boot_store.h"
#include "disk_image.h"
#include "kernel_exchange.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

const TProfileEntry kChange{std::string(kChangedKey), "0"};

// The volume's bytes from the image file into `volume`'s disk, for the
// tools and the surgery to look at.
void LoadImage(TToolVolume& volume, const fs::path& image) {
    const std::string bytes = ReadBytes(image);
    ASSERT_EQ(bytes.size(), volume.VolumeBytes().size());
    volume.Disk().Bytes().replace(TToolVolume::kGuardBytes, bytes.size(), bytes);
}

std::unique_ptr<TDriveFiles> OpenImage(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    if (std::string* problem = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << *problem;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<TDriveFiles>>(opened));
}

bool InPieces(const std::vector<std::uint32_t>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (chain[i] != chain[i - 1] + 1)
            return true;
    return false;
}

// What the tools see of a saved image: the save's file, both copies of
// `found`, the protection, and a volume fsck.fat finds clean.
void ExpectToolsSeeTheSave(TToolVolume& volume, const std::string& found) {
    EXPECT_EQ(volume.Get("MSDOS.SYS"), SavedOver(found));
    EXPECT_EQ(volume.AttributeLetters("MSDOS.SYS"), "ASHR");
    EXPECT_EQ(volume.Get("MSDOS.BAK"), found);
    EXPECT_EQ(volume.Get("MSDOS.INI"), found);
    EXPECT_EQ(volume.FsckProblems(), "");
}

class HostExchange : public testing::TestWithParam<TExchangeVolume> {
protected:
    void SetUp() override {
        const char* folder = std::getenv("QUORBIN_EXCHANGE_IMAGES");
        if (!folder)
            GTEST_SKIP() << "QUORBIN_EXCHANGE_IMAGES names no folder (run_in_vm.sh gives one)";
        image_ = fs::path(folder) / (std::string(GetParam().Name) + ".img");
    }
    TVolumeFormat Format() const { return {GetParam().FatBits, 512, 1, GetParam().Kilobytes}; }
    fs::path image_;
};

TEST_P(HostExchange, QuorbinSavesIntoAFreshImage) {
    TToolVolume volume(Format());
    TVolumeSurgery surgery(volume, GetParam().FatBits);
    // One-cluster holes, filled by the file mtools puts and then by the save.
    auto makeHoles = [&](const std::string& prefix) {
        std::vector<std::pair<std::string, std::string>> fillers;
        std::vector<std::string> removed;
        for (int i = 0; i < 12; ++i) {
            fillers.push_back({prefix + std::to_string(i) + ".DAT", std::string(512, 'f')});
            if (i % 2 == 0)
                removed.push_back("::/" + fillers.back().first);
        }
        volume.PutMany(fillers);
        volume.Mtools("mdel", removed);
        // FAT32's free clusters are taken from FSInfo's hint on: from the start, the holes.
        if (GetParam().FatBits == 32)
            surgery.SetFsInfoNextFree(2);
    };
    const std::string typical = Windows98SystemFile();
    makeHoles("HOLE");
    volume.Put("MSDOS.SYS", typical, "+r +h +s");
    makeHoles("GAP");
    ASSERT_TRUE(InPieces(surgery.Chain("MSDOS   SYS")));
    ASSERT_EQ(volume.FsckProblems(), "");
    WriteBytes(image_, volume.VolumeBytes());

    std::unique_ptr<TDriveFiles> files = OpenImage(image_);
    ASSERT_TRUE(files);
    TBootStore(std::move(files)).SetOptionValues({&kChange, 1});

    LoadImage(volume, image_);
    EXPECT_TRUE(InPieces(surgery.Chain("MSDOS   SYS"))) << "the saved file should lie in pieces";
    ExpectToolsSeeTheSave(volume, typical);
}

TEST_P(HostExchange, QuorbinReadsTheKernelsFileAndSavesOverIt) {
    TToolVolume volume(Format());
    LoadImage(volume, image_);
    EXPECT_EQ(volume.FsckProblems(), "") << "as the kernel left it";
    const std::string kernels = KernelWrittenText(Windows98SystemFile());

    // The virtual machine keeps the exchange image open for writing while it
    // waits for the host, and Quorbin refuses an image that another program
    // writes: it works on a copy, which then goes back into the image in
    // place, for the kernel to read.
    const fs::path copy = image_.parent_path() / (image_.stem().string() + "-host.img");
    WriteBytes(copy, ReadBytes(image_));
    std::unique_ptr<TDriveFiles> files = OpenImage(copy);
    ASSERT_TRUE(files);
    const TFileRead read = files->Read("MSDOS.SYS");
    ASSERT_EQ(read.Result, TReadResult::Read) << read.Error.message();
    EXPECT_EQ(read.Bytes, kernels);
    EXPECT_EQ(files->ReadAttributes("MSDOS.SYS"), 0x27u);
    TBootStore(std::move(files)).SetOptionValues({&kChange, 1});
    WriteBytes(image_, ReadBytes(copy));
    fs::remove(copy);

    LoadImage(volume, image_);
    ExpectToolsSeeTheSave(volume, kernels);
}

INSTANTIATE_TEST_SUITE_P(Volumes, HostExchange, testing::ValuesIn(kExchangeVolumes),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
