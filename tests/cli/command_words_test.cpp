// The words of the command line read without looking at any file: what they
// ask for, whatever the paths they name lead to.
#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorbin {
namespace {

// One row of the table at the end of the file. Rows fill it by position, so the order of the
// fields matters: a field added or moved here means changing the rows to match.
struct TWordsCase {
    // Becomes the last part of the test's name through the lambda that closes the table, so it
    // must be unique among the rows and hold only letters, digits and underscores, as GoogleTest
    // requires.
    const char* Name;
    // The words after the program's own name; an empty list is the bare command, which the first
    // row expects to mean Edit.
    std::vector<std::string> Args;
    TCommandAction Action;
    // Rows that end in Help or Error expect nullptr even where a path was given: "/no/such"
    // followed by "--help" leaves no drive.
    const char* Drive; // as given; nullptr for none
    // Empty braces in a row mean that no partition is expected. The refused "--partition 0"
    // expects that too, not a 0.
    std::optional<int> Partition;
    // An Error row expects 0 even when a setting was well formed, as with "Logo=0" given beside
    // --restore.
    std::size_t Values; // settings read for --set
    const char* Says;   // part of the error, for Error
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const TWordsCase& c, std::ostream* out) { *out << c.Name; }
};

class CommandWords : public ::testing::TestWithParam<TWordsCase> {};

TEST_P(CommandWords, AreReadWithoutLookingAtAnyFile) {
    const TWordsCase& c = GetParam();
    const TCommandLine words = ReadCommandWords(c.Args);
    // The error text goes with the failure, so a row refused unexpectedly also shows the reason.
    EXPECT_EQ(words.Action, c.Action) << words.Error;
    EXPECT_EQ(words.Drive ? words.Drive->string() : std::string("(none)"),
              c.Drive ? std::string(c.Drive) : std::string("(none)"));
    // Two empty optionals compare equal and an empty one differs from any number, so a partition
    // that was not asked for fails as well.
    EXPECT_EQ(words.Partition, c.Partition);
    EXPECT_EQ(words.Values.size(), c.Values);
    // Holds for every row, even those naming "/no/such.img": that path is expected in Drive,
    // whatever its extension.
    EXPECT_FALSE(words.Image);
    // The guard is needed because searching for a null C string is undefined behaviour.
    if (c.Says) {
        EXPECT_NE(words.Error.find(c.Says), std::string::npos) << words.Error;
    }
}

// Paths that lead nowhere on any machine: the words must not care.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandWords,
    ::testing::Values(
        TWordsCase{"Nothing", {}, TCommandAction::Edit, nullptr, {}, 0, nullptr},
        TWordsCase{
            "Drive", {"/no/such/drive"}, TCommandAction::Edit, "/no/such/drive", {}, 0, nullptr},
        TWordsCase{"ImageWithPartition",
                   {"--partition", "5", "/no/such.img"},
                   TCommandAction::Edit,
                   "/no/such.img",
                   5,
                   0,
                   nullptr},
        TWordsCase{
            "Show", {"--show", "/no/such"}, TCommandAction::Show, "/no/such", {}, 0, nullptr},
        TWordsCase{"SetTwice",
                   {"--set", "Logo=0", "--set=bootdelay=5", "/no/such"},
                   TCommandAction::Set,
                   "/no/such",
                   {},
                   2,
                   nullptr},
        TWordsCase{"DashDashEndsOptions",
                   {"--show", "--", "-odd"},
                   TCommandAction::Show,
                   "-odd",
                   {},
                   0,
                   nullptr},
        TWordsCase{
            "DashAfterDashDash", {"--", "--help"}, TCommandAction::Edit, "--help", {}, 0, nullptr},
        TWordsCase{"Help", {"/no/such", "--help"}, TCommandAction::Help, nullptr, {}, 0, nullptr},
        TWordsCase{"PartitionOutOfRange",
                   {"--partition", "0", "/no/such.img"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "from 1 to 128"},
        TWordsCase{"SetWithoutTarget",
                   {"--set", "Logo=0"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "needs a TARGET"},
        TWordsCase{"RestoreInAnyLetterCase",
                   {"--partition", "2", "--restore", "msdos.Ini", "/no/such.img"},
                   TCommandAction::Restore,
                   "/no/such.img",
                   2,
                   0,
                   nullptr},
        TWordsCase{"ShowCopyWithEquals",
                   {"--show-copy=MSDOS.BAK", "/no/such"},
                   TCommandAction::ShowCopy,
                   "/no/such",
                   {},
                   0,
                   nullptr},
        TWordsCase{"RestoreWithoutCopy",
                   {"--restore"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "--restore needs MSDOS.INI or MSDOS.BAK"},
        TWordsCase{"RestoreOfAnotherFile",
                   {"--restore", "MSDOS.SYS", "/no/such"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "--restore takes MSDOS.INI or MSDOS.BAK, not 'MSDOS.SYS'"},
        TWordsCase{"RestoreAndShowCopy",
                   {"--restore", "MSDOS.INI", "--show-copy", "MSDOS.BAK", "/no/such"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "--restore and --show-copy cannot be given together"},
        TWordsCase{"RestoreWithSet",
                   {"--set", "Logo=0", "--restore", "MSDOS.INI", "/no/such"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "--restore cannot be given with --set"},
        TWordsCase{"ShowCopyWithoutTarget",
                   {"--show-copy", "MSDOS.BAK"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "--show-copy needs a TARGET"},
        TWordsCase{"BadValue",
                   {"--set", "Logo=2", "/no/such"},
                   TCommandAction::Error,
                   nullptr,
                   {},
                   0,
                   "bad value '2' for Logo"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
