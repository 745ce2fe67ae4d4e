// The store's copies put back and read: a copy becomes the system file byte
// for byte, the text it replaces is kept as MSDOS.INI so that putting
// MSDOS.INI back twice swaps back, and a copy that is missing or cannot be
// read changes nothing.
#include "boot_store_fixture.h"

#include "boot_store.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace quorbin {
namespace {

using test::BootStore;
using test::ReadBytes;
using test::WriteBytes;

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kNow = "[Options]\r\nBootGUI=0\r\n";
const std::string kBeforeSave = "[Options]\r\nBootGUI=1\r\n";
const std::string kAtStart = "[Options]\r\nBootGUI=1\r\nLogo=0\r\n";
// "[Options]" in UTF-16 with its byte-order mark: never saved over as bytes,
// but a copy of it is the file as it was.
const std::string kWide = "\xFF\xFE[\0O\0p\0t\0i\0o\0n\0s\0]\0\r\0\n\0"s;

class BootStoreCopies : public BootStore {
protected:
    void SetUp() override {
        WriteBytes(SystemFile(), kNow);
        WriteBytes(drive / "MSDOS.INI", kBeforeSave);
        WriteBytes(drive / "MSDOS.BAK", kAtStart);
    }
    void ExpectFiles(const std::string& system, const std::string& save,
                     const std::string& start) const {
        EXPECT_EQ(ReadBytes(SystemFile()), system);
        EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), save);
        EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), start);
    }
};

TEST_F(BootStoreCopies, PuttingTheSaveCopyBackTwiceSwapsBack) {
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Save));
    ExpectFiles(kBeforeSave, kNow, kAtStart);
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Save));
    ExpectFiles(kNow, kBeforeSave, kAtStart);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"}));
}

TEST_F(BootStoreCopies, PuttingTheStartCopyBackKeepsTheReplacedTextAsTheSaveCopy) {
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Start));
    ExpectFiles(kAtStart, kNow, kAtStart);
}

TEST_F(BootStoreCopies, AWideCopyIsPutBackByteForByte) {
    WriteBytes(drive / "MSDOS.BAK", kWide);
    EXPECT_EQ(store.ReadCopy(TStoreCopy::Start), kWide);
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Start));
    ExpectFiles(kWide, kNow, kWide);
    // And the wide text it now is goes back to MSDOS.INI as it is.
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Save));
    ExpectFiles(kNow, kWide, kWide);
}

TEST_F(BootStoreCopies, AMissingCopyIsRefusedAndChangesNothing) {
    fs::remove(drive / "MSDOS.INI");
    try {
        (void)store.RestoreCopy(TStoreCopy::Save);
        FAIL() << "a missing copy was put back";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(error.Cause(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.Detail(), "Unable to read " + (drive / "MSDOS.INI").string() + ": " +
                                      std::generic_category().message(ENOENT));
    }
    EXPECT_THROW((void)store.ReadCopy(TStoreCopy::Save), EBootFileError);
    EXPECT_EQ(ReadBytes(SystemFile()), kNow);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.SYS"}));
}

TEST_F(BootStoreCopies, ACopyThatIsNoFileIsRefusedAndChangesNothing) {
    fs::remove(drive / "MSDOS.BAK");
    fs::create_directory(drive / "MSDOS.BAK");
    EXPECT_THROW((void)store.RestoreCopy(TStoreCopy::Start), EBootFileError);
    EXPECT_THROW((void)store.ReadCopy(TStoreCopy::Start), EBootFileError);
    EXPECT_EQ(ReadBytes(SystemFile()), kNow);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), kBeforeSave);
}

} // namespace
} // namespace quorbin
