// The system file store on kernel32, at the root of the scratch drive Q:.
// Everything is checked through kernel32 directly, not through our own
// file layer.
#include "boot_store.h"
#include "file_services.h"
#include "test_files.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace quorbin {
namespace {

using test::AttributesOf;
using test::ReadBytes;
using test::Windows98SystemFile;
using test::WriteBytes;

namespace fs = std::filesystem;

// Runs the boot store against a real drive and checks through kernel32 what it leaves there. The
// tests follow the store's cycle: a load takes the start copy and clears the protection, and a
// save takes the save copy, writes the file and sets the protection again. They also cover planted
// links, a file held open elsewhere, a missing file and a folder of the same name. They share one
// drive root, so it is emptied around each test.
constexpr unsigned long kReadOnlyHiddenSystem =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class WindowsDrive : public ::testing::Test {
protected:
    // Emptied before as well as after, so that leftovers of a run that broke off cannot reach the
    // next test.
    void SetUp() override { test::ClearScratchDriveRoot(); }
    void TearDown() override { test::ClearScratchDriveRoot(); }
    // Must stay declared before the store, which is built from it.
    const fs::path drive = test::ScratchDrive();
    TBootStore store{drive};
    fs::path SystemFile() const { return drive / "MSDOS.SYS"; }
    // Looks at the root only, not into folders below it.
    bool HasTemporaryFiles() const {
        for (const auto& entry : fs::directory_iterator(drive))
            if (IsTemporaryFileName(entry.path().filename().string()))
                return true;
        return false;
    }
};

TEST_F(WindowsDrive, TheStoreUsesTheFilesAtTheDriveRoot) {
    EXPECT_EQ(store.SystemFile().string(), "Q:\\MSDOS.SYS");
    EXPECT_EQ(store.StartCopy().string(), "Q:\\MSDOS.BAK");
    EXPECT_EQ(store.SaveCopy().string(), "Q:\\MSDOS.INI");
}

TEST_F(WindowsDrive, LoadClearsTheProtectionAndSaveSetsExactlyIt) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    // 0x27 is read-only (1), hidden (2), system (4) and archive (0x20).
    ASSERT_TRUE(::SetFileAttributesA("Q:\\MSDOS.SYS", 0x27));
    ASSERT_EQ(AttributesOf(SystemFile()), 0x27u);

    TBootOptions options = store.LoadBootOptions();
    // Wine shows every file as archived, whatever it was set to; on Windows
    // the archive bit is gone too.
    EXPECT_EQ(AttributesOf(SystemFile()) & ~FILE_ATTRIBUTE_ARCHIVE, 0u);

    // The load left the protection cleared, so 0x27 after the save can only come from the save
    // itself.
    ASSERT_TRUE(::SetFileAttributesA("Q:\\MSDOS.SYS", FILE_ATTRIBUTE_HIDDEN));
    options.BootMenu = true;
    store.SaveBootOptions(options);
    EXPECT_EQ(AttributesOf(SystemFile()), 0x27u);
    // Has to follow the attribute check, because this load clears the protection again.
    EXPECT_EQ(store.LoadBootOptions(), options);
}

TEST_F(WindowsDrive, LoadCopiesTheFileAsFoundAndSaveCopiesItAsItWasBefore) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    WriteBytes(drive / "MSDOS.BAK", "an older start copy");
    WriteBytes(drive / "MSDOS.INI", "an older save copy");

    TBootOptions options = store.LoadBootOptions();
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), original);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), "an older save copy");

    // A changed option makes the saved bytes differ from the original, so the two copies can be
    // told apart below.
    options.Logo = false;
    store.SaveBootOptions(options);
    const std::string saved = ReadBytes(SystemFile());
    EXPECT_NE(saved, original);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), original);

    store.SaveBootOptions(options); // the start copy stays; the save copy follows the file
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), original);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), saved);
}

TEST_F(WindowsDrive, CopiesReplaceAPlantedLinkInsteadOfWritingThroughIt) {
    // Q:\LINKS\MSDOS.BAK and MSDOS.INI are links to Q:\PRECIOUS.TXT, planted by the runner.
    ASSERT_EQ(ReadBytes("Q:\\LINKS\\MSDOS.BAK"), "must stay");
    TBootStore linked("Q:\\LINKS");
    WriteBytes("Q:\\LINKS\\MSDOS.SYS", Windows98SystemFile());

    // The load runs first, as the argument, and replaces the BAK link; the save then replaces the
    // INI link.
    linked.SaveBootOptions(linked.LoadBootOptions());

    EXPECT_EQ(ReadBytes("Q:\\PRECIOUS.TXT"), "must stay");
    EXPECT_EQ(ReadBytes("Q:\\LINKS\\MSDOS.BAK"), Windows98SystemFile());
    EXPECT_EQ(ReadBytes("Q:\\LINKS\\MSDOS.INI"), Windows98SystemFile());
}

// Another program holds the system file open and does not let it be
// replaced (as a virus scanner may): the save must fail as a whole.
TEST_F(WindowsDrive, ASaveThatCannotReplaceTheFileChangesNothingAndNamesThePath) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    TBootOptions options = store.LoadBootOptions();
    options.BootWarn = false;

    // Sharing for reading only lets the store still read and copy the file, but not write, delete
    // or rename it while this handle is open.
    HANDLE holder = ::CreateFileA("Q:\\MSDOS.SYS", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try {
        store.SaveBootOptions(options);
        // Not fatal, so the handle below is still closed.
        ADD_FAILURE() << "the save did not fail";
    } catch (const EBootFileError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to Q:\\MSDOS.SYS");
    }
    ::CloseHandle(holder);

    EXPECT_EQ(ReadBytes(SystemFile()), original);
    // The archive bit is masked out; the other three must stay as the load left them, cleared.
    EXPECT_EQ(AttributesOf(SystemFile()) & kReadOnlyHiddenSystem, 0u);
    EXPECT_FALSE(HasTemporaryFiles());

    // With the handle closed, the same store and options save normally, so a failed save can be
    // tried again.
    store.SaveBootOptions(options);
    EXPECT_EQ(store.LoadBootOptions(), options);
}

TEST_F(WindowsDrive, AMissingSystemFileLoadsDefaultsAndMakesNoStartCopy) {
    EXPECT_EQ(store.LoadBootOptions(), LoadDefaultBootOptions());
    EXPECT_EQ(AttributesOf(drive / "MSDOS.BAK"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WindowsDrive, AFolderInPlaceOfTheSystemFileKeepsItsAttributes) {
    fs::create_directory(SystemFile());
    ASSERT_TRUE(
        ::SetFileAttributesA("Q:\\MSDOS.SYS", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    // Read back rather than assumed, as the system may report other bits than those set.
    const unsigned long before = AttributesOf(SystemFile());

    EXPECT_EQ(ReadFileAttributes(SystemFile()), std::nullopt);
    // A folder must be refused, not given 0x27; the comparison with the earlier attributes below
    // would show it.
    EXPECT_FALSE(WriteFileAttributes(SystemFile(), 0x27));
    EXPECT_EQ(store.LoadBootOptions(), LoadDefaultBootOptions());
    EXPECT_EQ(AttributesOf(SystemFile()), before);
    EXPECT_EQ(ReadRegularFile(SystemFile()).Result, TReadResult::Failed);
}

} // namespace
} // namespace quorbin
