// A save into a disk image killed at random moments, on FAT12, FAT16 and
// FAT32 volumes in a raw image, a fixed VHD and a dynamic VHD, and on a
// FAT16 volume in a qcow2, a dynamic VDI and a sparse VMDK: the volume
// holds the old file or the new one under its name at every moment, no
// worse than lost clusters (or FAT copies differing in the clusters the cut
// save was taking), the container no worse than what a cut block addition
// leaves by design (qemu-img check: leaked clusters, a stale count of
// blocks), and the next start leaves it so that fsck.fat finds nothing at
// all.

#include "boot_store.h"
#include "disk_image.h"
#include "disk_images.h"
#include "image_formats.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace quorbin {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int kMaxDelayMs = 60;

TBootStore OpenStore(const fs::path& image) {
    auto opened = OpenDiskImage(image, std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
    if (std::string* error = std::get_if<std::string>(&opened))
        throw std::runtime_error(*error);
    return TBootStore(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
}

// What fsck.fat may find after a killed write of a file: clusters taken in
// the table that no directory entry reaches, the free count of FAT32, and
// (before the next start) FAT copies that differ.
bool NoWorseThanLostClusters(const std::string& report, bool copiesMayDiffer) {
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const bool differingCopies = line.find("FATs differ") != std::string::npos ||
                                     line.find("Using first FAT") != std::string::npos ||
                                     line.find("FAT copies differ") != std::string::npos;
        const bool harmless =
            line.empty() || line.starts_with("fsck.fat ") || line.starts_with("/") ||
            line.find("lost cluster") != std::string::npos ||
            line.find("Reclaimed") != std::string::npos ||
            line.find("Free cluster summary") != std::string::npos ||
            line.find("Leaving filesystem unchanged") != std::string::npos ||
            line.find("Perform changes") != std::string::npos ||
            line.find("files,") != std::string::npos || (copiesMayDiffer && differingCopies);
        if (!harmless)
            return false;
    }
    return true;
}

// fsck.fat -n's report on the volume that starts the file, read where it
// lies: fsck.fat -n only reads.
std::string FsckReport(const fs::path& volume, int& status) {
    std::string report;
    status = ToolStatus("fsck.fat", {"-n", volume.string()}, &report);
    return report;
}

// What fsck.fat says of a volume beyond a clean one's words: it ends with
// status 0 and says nothing but its banner and its summary.
std::string FsckFindings(const fs::path& volume) {
    int status = 0;
    const std::string report = FsckReport(volume, status);
    std::string findings = status == 0 ? "" : "status " + std::to_string(status) + "\n";
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const bool said = line.empty() || line.starts_with("fsck.fat ") ||
                          (line.starts_with(volume.string() + ": ") &&
                           line.find(" files, ") != std::string::npos);
        if (!said)
            findings += line + "\n";
    }
    return findings;
}

// How the test's raw volume becomes the image the saver writes.
struct TContainer {
    const char* Name;
    TImageFormat Format;
    const char* Driver;    // QEMU's name of the format; "" for the raw volume itself
    const char* Extension; // of the image's file
    std::vector<std::string> Options = {}; // to qemu-img convert
    // Whether the volume lies in the file as it is, so that no raw copy by
    // QEMU is needed to read it: a raw image, a fixed VHD (its footer after it).
    bool VolumeLiesInIt = false;
    bool Checkable = false; // qemu-img check knows the format
    // Whether the container adds blocks (clusters, grains) as a save needs
    // them: a file of zeros then lies before the free clusters, so that the
    // save's new clusters fall in blocks the container has not yet added,
    // and every other round starts from the image as made, so that cuts
    // land in block additions too.
    bool AddsBlocks = false;
};

const TContainer kRawContainer{"Raw", TImageFormat::Raw, "", "img", {}, true};
const TContainer kFixedVhd{"FixedVhd", TImageFormat::FixedVhd,    "vpc",
                           "vhd",      {"-o", "subformat=fixed"}, true};
const TContainer kDynamicVhd{
    "DynamicVhd", TImageFormat::DynamicVhd, "vpc", "vhd", {"-o", "subformat=dynamic"}};
const TContainer kQcow2{"Qcow2", TImageFormat::Qcow2, "qcow2", "qcow2", {}, false, true, true};
const TContainer kDynamicVdi{"DynamicVdi", TImageFormat::Vdi, "vdi", "vdi", {}, false, true, true};
const TContainer kSparseVmdk{"SparseVmdk",
                             TImageFormat::Vmdk,
                             "vmdk",
                             "vmdk",
                             {"-o", "subformat=monolithicSparse"},
                             false,
                             true,
                             true};
// Past a VDI's block of 1 MB, and a qcow2 cluster or a VMDK grain of 64 KB.
constexpr std::size_t kZerosBytes = 1024 * 1024 + 64 * 1024;
constexpr std::string_view kZerosName = "ZEROS.BIN";

struct TKilledCase {
    const char* Name;
    int FatBits;
    std::uint64_t Kilobytes; // near the least mkfs.fat makes of the type, in clusters of 512 bytes
    const TContainer* Container;
    int Rounds;
    friend void PrintTo(const TKilledCase& c, std::ostream* out) { *out << c.Name; }
};

std::vector<TKilledCase> KilledCases() {
    struct TVolumeKind {
        const char* Name;
        int FatBits;
        std::uint64_t Kilobytes;
    };
    const TVolumeKind fat12{"Fat12", 12, 1440}, fat16{"Fat16", 16, 2560}, fat32{"Fat32", 32, 33792};
    // Every volume in the containers whose volume is a stretch of the file;
    // the containers with tables of their own on one volume, with more rounds.
    struct TPairing {
        TVolumeKind Volume;
        const TContainer* Container;
        int Rounds;
    };
    std::vector<TPairing> pairings;
    for (const TVolumeKind& volume : {fat12, fat16, fat32})
        for (const TContainer* container : {&kRawContainer, &kFixedVhd, &kDynamicVhd})
            pairings.push_back({volume, container, 50});
    for (const TContainer* container : {&kQcow2, &kDynamicVdi, &kSparseVmdk})
        pairings.push_back({fat16, container, 100});
    static std::vector<std::string> names;
    names.reserve(pairings.size());
    std::vector<TKilledCase> cases;
    for (const TPairing& pairing : pairings) {
        names.push_back(std::string(pairing.Volume.Name) + pairing.Container->Name);
        cases.push_back({names.back().c_str(), pairing.Volume.FatBits, pairing.Volume.Kilobytes,
                         pairing.Container, pairing.Rounds});
    }
    return cases;
}

// What qemu-img check may report of a container after a cut save: nothing,
// or the leftovers of a cut block addition that its design allows: clusters
// in the file that nothing points to (qcow2), or a VDI whose map holds one
// block more than its header counts (the count is written last, and the
// next write puts it right). Anything else it calls an error fails.
bool IsStaleBlockCount(const std::string& line) {
    unsigned is = 0, shouldBe = 0;
    return std::sscanf(line.c_str(), "ERROR: allocated blocks mismatch, is %u, should be %u", &is,
                       &shouldBe) == 2 &&
           is == shouldBe + 1;
}

bool NoWorseThanLeaks(int status, const std::string& report) {
    if (status == 0)
        return report.find("No errors were found") != std::string::npos;
    bool staleCount = false;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("ERROR")) {
            if (!IsStaleBlockCount(line))
                return false;
            staleCount = true;
        }
    }
    const bool onlyLeaks = status == 3 && report.find("leaked clusters") != std::string::npos &&
                           report.find("corruptions") == std::string::npos;
    const bool onlyAStaleCount =
        status == 2 && staleCount && report.find("1 errors were found") != std::string::npos;
    return onlyLeaks || onlyAStaleCount;
}

class KilledImageSave : public ::testing::TestWithParam<TKilledCase> {
protected:
    void SetUp() override {
        const TKilledCase& test = GetParam();
        const TContainer& container = *test.Container;
        if (!FileKindOf(container.Format).OwnReader)
            GTEST_SKIP() << FormatName(container.Format)
                         << " is opened through QEMU's view in this build: the killed saves "
                            "are of the program's own engines";
        MakeEmptyImage(raw_, test.Kilobytes * 1024);
        Tool("mkfs.fat", {"-F", std::to_string(test.FatBits), "-s", "1", raw_.string(),
                          std::to_string(test.Kilobytes)});
        PutFile(VolumeAt(raw_, 0), "MSDOS.SYS", Windows98SystemFile());
        original_ = GetFile(VolumeAt(raw_, 0), "MSDOS.SYS");
        if (container.AddsBlocks)
            PutFile(VolumeAt(raw_, 0), kZerosName, std::string(kZerosBytes, '\0'), "");
        if (container.Driver == std::string_view()) {
            fs::copy_file(raw_, image_);
        } else {
            std::vector<std::string> convert = {"convert", "-q", "-f",
                                                "raw",     "-O", container.Driver};
            convert.insert(convert.end(), container.Options.begin(), container.Options.end());
            convert.insert(convert.end(), {raw_.string(), image_.string()});
            Tool("qemu-img", convert);
        }
        fs::copy_file(image_, asMade_);
    }
    // A file whose first byte is the volume's, as it stands in the image
    // now: the image itself where the volume lies in it as it is, else a
    // raw copy by QEMU.
    const fs::path& Volume() {
        const TContainer& container = *GetParam().Container;
        if (container.VolumeLiesInIt)
            return image_;
        fs::remove(raw_);
        Tool("qemu-img", {"convert", "-q", "-f", container.Driver, "-O", "raw", image_.string(),
                          raw_.string()});
        return raw_;
    }
    // What qemu-img check says of the container, when it knows the format.
    void ExpectNoWorseThanLeaks(int round) {
        const TContainer& container = *GetParam().Container;
        if (!container.Checkable)
            return;
        std::string report;
        const int status =
            ToolStatus("qemu-img", {"check", "-f", container.Driver, image_.string()}, &report);
        EXPECT_TRUE(NoWorseThanLeaks(status, report))
            << "round " << round << ": qemu-img check ended with " << status << ":\n"
            << report;
    }

    TScratchFolder scratch_;
    const fs::path image_ = scratch_ / (std::string("win98.") + GetParam().Container->Extension);
    const fs::path asMade_ = scratch_ / "as made";
    const fs::path raw_ = scratch_ / "volume.raw";
    std::string original_; // the system file as the image was made with it
};

TEST_P(KilledImageSave, LeavesTheOldOrTheNewFileAndTheNextStartACleanVolume) {
    // The two texts a save can leave, made by saves that are not killed.
    std::string texts[2];
    for (int delay : {2, 3}) {
        {
            TBootStore store = OpenStore(image_);
            TBootOptions options = store.LoadBootOptions();
            options.BootDelay = delay;
            store.SaveBootOptions(options);
        }
        texts[delay - 2] = GetFile(VolumeAt(Volume(), 0), "MSDOS.SYS");
    }
    ASSERT_NE(texts[0], texts[1]);

    std::mt19937 random(std::random_device{}());
    std::string child = (fs::path(QUORBIN_TEST_BINARY_DIR) / "image_saving_child").string();
    const bool addsBlocks = GetParam().Container->AddsBlocks;
    // The file as the round begins: what the last round left, or the
    // image as made; a saver killed before its first save leaves it.
    std::string old = texts[1];
    for (int round = 0; round < GetParam().Rounds; ++round) {
        if (addsBlocks && round % 2 == 0) {
            fs::copy_file(asMade_, image_, fs::copy_options::overwrite_existing);
            old = original_;
        }
        std::string imageArg = image_.string();
        char* argv[] = {child.data(), imageArg.data(), nullptr};
        pid_t pid = -1;
        std::string temporary = "TMPDIR=" + scratch_.Path().string();
        char* environment[] = {temporary.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environment), 0);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kMaxDelayMs)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself in round " << round;

        // Before any start has put anything right.
        ExpectNoWorseThanLeaks(round);
        const fs::path& cut = Volume();
        int fsckStatus = 0; // lost clusters end it with 1; the report's lines are what count
        const std::string report = FsckReport(cut, fsckStatus);
        EXPECT_TRUE(NoWorseThanLostClusters(report, true)) << "round " << round << ":\n" << report;
        const std::string found = GetFile(VolumeAt(cut, 0), "MSDOS.SYS");
        ASSERT_TRUE(found == texts[0] || found == texts[1] || found == old)
            << "round " << round << ":\n"
            << found;
        old = found;

        // The next start leaves nothing for fsck.fat to report, and no file
        // but the store's three.
        OpenStore(image_).LoadBootOptions();
        const fs::path& started = Volume();
        const std::string findings = FsckFindings(started);
        EXPECT_EQ(findings, "") << "after the start that followed round " << round;
        for (const std::string& name : RootNames(VolumeAt(started, 0)))
            EXPECT_TRUE(name == "MSDOS.SYS" || name == "MSDOS.BAK" || name == "MSDOS.INI" ||
                        (addsBlocks && name == kZerosName))
                << "left after round " << round << ": " << name;
        if (!findings.empty())
            break; // one round's report says it; the rest would repeat it
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, KilledImageSave, ::testing::ValuesIn(KilledCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
