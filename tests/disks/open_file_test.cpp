// The open file: exact reads and writes at positions (past 4 GB too, where
// a 32-bit half of the position would go wrong), the end of the file as an
// error of its own, and the opens it refuses.
#include "open_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Options that differ from the defaults only in the access asked for.
TOpenOptions Access(TFileAccess access) {
    TOpenOptions options;
    options.Access = access;
    return options;
}

// Writing "abcd" at 8 replaces "89" and runs two bytes past the old end, so the file grows from 10
// bytes to 12.
TEST(OpenFile, ReadsAndWritesExactlyAtPositionsAndFlushesAndCloses) {
    TScratchFolder scratch;
    const fs::path path = scratch / "file.bin";
    WriteBytes(path, "0123456789");
    TOpenFile file;
    ASSERT_FALSE(file.Open(path, Access(TFileAccess::ReadWrite)));
    ASSERT_TRUE(file.IsOpen());
    std::string middle(4, '\0');
    ASSERT_FALSE(file.ReadAt(3, middle));
    EXPECT_EQ(middle, "3456");
    ASSERT_FALSE(file.WriteAt(8, std::string("abcd")));
    std::uint64_t size = 0;
    ASSERT_FALSE(file.Size(size));
    EXPECT_EQ(size, 12u);
    std::string tooMuch(5, '\0');
    // Five bytes from 8 would need 13 and the file has 12: a read that can be met only in part is
    // an error too, the same as one that starts past the end.
    EXPECT_EQ(file.ReadAt(8, tooMuch), PastEndOfFile());
    EXPECT_EQ(file.ReadAt(20, tooMuch), PastEndOfFile());
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path), "01234567abcd");
}

TEST(OpenFile, PositionsPastFourGigabytes) {
    TScratchFolder scratch;
    const fs::path path = scratch / "sparse.bin";
    WriteBytes(path, "start");
    constexpr std::uint64_t kFar = (std::uint64_t{1} << 32) + 100;
    TOpenFile file;
    ASSERT_FALSE(file.Open(path, Access(TFileAccess::ReadWrite)));
    ASSERT_FALSE(file.WriteAt(kFar, std::string("far")));
    std::string back(3, '\0');
    ASSERT_FALSE(file.ReadAt(kFar, back));
    EXPECT_EQ(back, "far");
    std::string first(5, '\0');
    ASSERT_FALSE(file.ReadAt(0, first));
    EXPECT_EQ(first, "start"); // not overwritten by a position cut to 32 bits
    std::uint64_t size = 0;
    ASSERT_FALSE(file.Size(size));
    // A position cut to 32 bits would be 100 and leave a file of 103 bytes, so the size shows that
    // the high half was used.
    EXPECT_EQ(size, kFar + 3);
}

TEST(OpenFile, AFileOpenedForReadingRefusesWrites) {
    TScratchFolder scratch;
    const fs::path path = scratch / "file.bin";
    WriteBytes(path, "keep");
    TOpenFile file;
    ASSERT_FALSE(file.Open(path, Access(TFileAccess::Read)));
    // The write must report an error, and the bytes read after the reset show that nothing reached
    // the file.
    EXPECT_TRUE(file.WriteAt(0, std::string("lose")));
    file.Reset();
    EXPECT_EQ(ReadBytes(path), "keep");
}

// One object goes through all the refused opens, so each failure must leave it closed and fit for
// the next attempt.
TEST(OpenFile, RefusedOpensLeaveTheFileClosedAndTheNameAsItWas) {
    TScratchFolder scratch;
    const fs::path existing = scratch / "existing.bin";
    WriteBytes(existing, "old");
    TOpenFile file;
    EXPECT_TRUE(file.Open(scratch / "missing.bin", Access(TFileAccess::Read)));
    EXPECT_FALSE(file.IsOpen());

    TOpenOptions createNew = Access(TFileAccess::Write);
    createNew.Creation = TFileCreation::CreateNew;
    // CreateNew must fail on a name that is taken, and without emptying the file behind it.
    EXPECT_TRUE(file.Open(existing, createNew));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(existing), "old");

    TOpenOptions regular;
    regular.RegularOnly = true;
    // A directory is not a regular file, so RegularOnly refuses it on every platform; the exact
    // error code is checked only outside Windows.
    EXPECT_TRUE(file.Open(scratch.Path(), regular));
    EXPECT_FALSE(file.IsOpen());
#ifndef _WIN32
    EXPECT_EQ(file.Open(scratch.Path(), regular), std::errc::is_a_directory);
    fs::create_symlink(existing, scratch / "link.bin");
    TOpenOptions noLink;
    noLink.FollowLastLink = false;
    // The link's target exists and could be opened, so the error can only come from refusing to
    // follow the last part of the path.
    EXPECT_EQ(file.Open(scratch / "link.bin", noLink), std::errc::too_many_symbolic_link_levels);
#endif
}

// The old content is longer than the new: without the truncation the file would end as "newvious
// bytes".
TEST(OpenFile, CreateOrTruncateEmptiesAnExistingFileAndAMoveCarriesTheFile) {
    TScratchFolder scratch;
    const fs::path path = scratch / "file.bin";
    WriteBytes(path, "previous bytes");
    TOpenFile file;
    TOpenOptions truncate = Access(TFileAccess::Write);
    truncate.Creation = TFileCreation::CreateOrTruncate;
    ASSERT_FALSE(file.Open(path, truncate));
    // The open file passes to the new object and the old one must report itself closed, so that
    // only one of them closes it.
    TOpenFile moved(std::move(file));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(moved.IsOpen());
    ASSERT_FALSE(moved.WriteAt(0, std::string("new")));
    EXPECT_FALSE(moved.Close());
    EXPECT_EQ(ReadBytes(path), "new");
}

} // namespace
} // namespace quorbin
