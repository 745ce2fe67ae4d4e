// quorbin --set on a machine that has neither FUSE nor QEMU: the program
// runs in a chroot that holds only itself, its libraries and the images
// (made outside by QEMU's tools), in a mount namespace of its own with
// /proc. Every kind of image the table of formats says the program reads
// itself is saved into there; a kind only QEMU opens is refused there
// with what to install, which shows that the chroot really lacks QEMU.
#include "disk_images.h"
#include "image_formats.h"
#include "program_run.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kSectors = 16 * 1024 * 1024 / kSector;

// How an image of each kind of the table of formats is made from a raw disk.
struct TKindImage {
    std::string_view Kind; // as the table of formats names it
    const char* Driver;    // QEMU's name of the format
    const char* Extension;
    std::vector<std::string> Options; // to qemu-img convert
};

const std::vector<TKindImage>& KindImages() {
    static const std::vector<TKindImage> images = {
        {"raw", "raw", "img", {}},
        {"VHD", "vpc", "vhd", {"-o", "subformat=dynamic"}},
        {"VDI", "vdi", "vdi", {}},
        {"qcow2", "qcow2", "qcow2", {}},
        {"VMDK", "vmdk", "vmdk", {"-o", "subformat=monolithicSparse"}},
        {"VHDX", "vhdx", "vhdx", {}},
    };
    return images;
}

const TKindImage* ImageOfKind(std::string_view kind) {
    for (const TKindImage& image : KindImages())
        if (image.Kind == kind)
            return &image;
    return nullptr;
}

// The libraries a program loads, as ldd lists them: "name => /path (...)"
// and the loader's "/path (...)".
std::vector<fs::path> LibrariesOf(const fs::path& program) {
    const std::string listing = Tool("ldd", {program.string()});
    std::vector<fs::path> libraries;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        const std::size_t arrow = line.find("=> ");
        std::string path = arrow == std::string::npos ? line : line.substr(arrow + 3);
        path.erase(0, path.find_first_not_of(" \t"));
        path = path.substr(0, path.find(' '));
        if (path.starts_with("/"))
            libraries.emplace_back(path);
    }
    return libraries;
}

// A root that holds a program and its libraries at their own paths.
void CopyWithLibraries(const fs::path& root, const fs::path& program, const fs::path& as) {
    fs::copy_file(program, root / as.relative_path());
    for (const fs::path& library : LibrariesOf(program)) {
        const fs::path inside = root / library.relative_path();
        fs::create_directories(inside.parent_path());
        if (!fs::exists(inside))
            fs::copy_file(fs::canonical(library), inside);
    }
}

class ProgramWithoutQemu : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to make a chroot";
        unshare_ = FindTool("unshare");
        chroot_ = FindTool("chroot");
        if (chroot_.empty() && fs::exists("/usr/sbin/chroot"))
            chroot_ = "/usr/sbin/chroot";
        if (unshare_.empty() || chroot_.empty() || FindTool("qemu-img").empty())
            GTEST_SKIP() << "needs unshare and chroot (util-linux, coreutils) and qemu-img";
        fs::create_directories(root_ / "images");
        fs::create_directories(root_ / "proc");
        CopyWithLibraries(root_, QUORBIN_BINARY, "/quorbin");
        CopyWithLibraries(root_, FindTool("ls"), "/ls");
    }

    // Runs a program of the chroot in a mount namespace with /proc of its own.
    TProgramRun Inside(const std::vector<std::string>& programAndArgs) {
        std::vector<std::string> args = {"--mount", "--fork",
                                         "--mount-proc=" + (root_ / "proc").string(), chroot_,
                                         root_.string()};
        args.insert(args.end(), programAndArgs.begin(), programAndArgs.end());
        return RunProgram(args, unshare_);
    }

    fs::path MakeImage(const TKindImage& kind) {
        const fs::path raw = scratch_ / (std::string("made ") + kind.Extension + ".img");
        MakeEmptyImage(raw, (kStart + kSectors) * kSector);
        WriteTable(raw, 0, {{0x80, 0x06, kStart, kSectors}});
        MakeFat(raw, kStart, kSectors, 16);
        PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", Windows98SystemFile());
        const fs::path image = root_ / "images" / (std::string("win98.") + kind.Extension);
        std::vector<std::string> convert = {"convert", "-q", "-f", "raw", "-O", kind.Driver};
        convert.insert(convert.end(), kind.Options.begin(), kind.Options.end());
        convert.insert(convert.end(), {raw.string(), image.string()});
        Tool("qemu-img", convert);
        return image;
    }

    TScratchFolder scratch_;
    const fs::path root_ = scratch_ / "root";
    std::string unshare_, chroot_;
};

TEST_F(ProgramWithoutQemu, SetSavesIntoEveryKindTheProgramReadsItselfAndRefusesTheOthers) {
    // What the program would need for QEMU's view is not there.
    const TProgramRun fuse = Inside({"/ls", "/dev/fuse"});
    ASSERT_NE(fuse.Status, 0) << "/dev/fuse is in the chroot";
    const TProgramRun here = Inside({"/ls", "/quorbin"});
    ASSERT_EQ(here.Status, 0) << "the chroot does not run its programs: " << here.Err;
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"})
        ASSERT_NE(Inside({"/ls", std::string(folder) + "/qemu-storage-daemon"}).Status, 0)
            << "qemu-storage-daemon is in " << folder;

    int saved = 0;
    for (const TImageFileKind& kind : ImageFileKinds()) {
        SCOPED_TRACE(std::string(kind.Name));
        const TKindImage* made = ImageOfKind(kind.Name);
        ASSERT_NE(made, nullptr) << "the test does not know how to make an image of this kind";
        const fs::path image = MakeImage(*made);
        const std::string inside = "/images/" + image.filename().string();
        const TProgramRun set =
            Inside({"/quorbin", "--set", "Logo=0", "--set", "BootDelay=5", inside});
        if (!kind.OwnReader) {
            const std::string before = ReadBytes(image);
            EXPECT_NE(set.Status, 0);
            EXPECT_NE(set.Err.find("install qemu-storage-daemon"), std::string::npos) << set.Err;
            EXPECT_TRUE(ReadBytes(image) == before);
            continue;
        }
        ASSERT_EQ(set.Status, 0) << set.Err;
        ++saved;
        const TProgramRun shown = Inside({"/quorbin", "--show", inside});
        EXPECT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_NE(shown.Out.find("\nLogo=0\n"), std::string::npos) << shown.Out;
        EXPECT_NE(shown.Out.find("\nBootDelay=5\n"), std::string::npos) << shown.Out;
        // Read back outside by QEMU and mtools.
        const fs::path readBack = scratch_ / "read back.img";
        fs::remove(readBack);
        Tool("qemu-img",
             {"convert", "-f", made->Driver, "-O", "raw", image.string(), readBack.string()});
        const std::string file = GetFile(VolumeAt(readBack, kStart), "MSDOS.SYS");
        EXPECT_NE(file.find("\r\nLogo=0\r\n"), std::string::npos) << file;
    }
    EXPECT_GE(saved, 5) << "raw, VHD, VDI, qcow2 and VMDK at least are the program's own";
}

// A qcow2 with an internal snapshot, which the engine reads but leaves to
// QEMU's view to write: without QEMU --show still reads it, and --set is
// refused saying what to install and what the engine lacks, unchanged.
TEST_F(ProgramWithoutQemu, ASnapshotQcow2IsShownAndItsSetRefusedNamingTheDaemonAndTheSnapshot) {
    const fs::path image = MakeImage(*ImageOfKind("qcow2"));
    Tool("qemu-img", {"snapshot", "-c", "before-save", image.string()});
    const std::string before = ReadBytes(image);
    const std::string inside = "/images/" + image.filename().string();
    const TProgramRun set = Inside({"/quorbin", "--set", "Logo=0", inside});
    EXPECT_NE(set.Status, 0);
    EXPECT_NE(set.Err.find("install qemu-storage-daemon"), std::string::npos) << set.Err;
    EXPECT_NE(set.Err.find("without QEMU: it holds 1 internal snapshot"), std::string::npos)
        << set.Err;
    EXPECT_TRUE(ReadBytes(image) == before);
    const TProgramRun shown = Inside({"/quorbin", "--show", inside});
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_NE(shown.Out.find("\nBootGUI=1\n"), std::string::npos) << shown.Out;
}

// The kinds whose engines are the program's own: on every system, with no
// QEMU, these open.
TEST(ProgramOwnKinds, TheTableListsTheContainersWithEnginesOfTheirOwn) {
    std::vector<std::string> own;
    for (const TImageFileKind& kind : ImageFileKinds())
        if (kind.OwnReader)
            own.emplace_back(kind.Name);
    for (const char* kind : {"raw", "VHD", "VDI", "qcow2", "VMDK"})
        EXPECT_NE(std::ranges::find(own, kind), own.end()) << kind;
    EXPECT_EQ(std::ranges::find(own, "VHDX"), own.end()) << "VHDX has no engine of its own";
}

} // namespace
} // namespace quorbin::test
