/*
 * A TProfile is built from a file's whole text and checked along three routes: single values read
 * from a table of inputs, writes compared with the complete resulting text, and whole sections
 * listed or decoded from UTF-16. The write tests lean on the reading rules, because the helper
 * Written reads the new value back before it hands over the text. Expected texts are spelled out
 * byte by byte, so a change in line breaks, blanks or padding fails as surely as a wrong value.
 * Each test builds its own profile, so none depends on the order of the tests.
 */
#include "profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin {
namespace {

// One row of the reading table. Text is a std::string so that a row can hold NUL bytes in its
// middle, while What only labels the row in test output.
struct TReadCase {
    const char* What;
    std::string Text;
    const char* Key;
    // std::nullopt means the reader finds no such key, which is a different answer from a key that
    // is found with nothing as its value.
    std::optional<std::string> Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TReadCase. Without it a failing row would be printed as raw bytes instead of its label.
void PrintTo(const TReadCase& c, std::ostream* out) {
    *out << c.What;
}

class ProfileRead : public ::testing::TestWithParam<TReadCase> {};

// The section asked for is fixed, so rows about section names vary the header inside Text instead.
TEST_P(ProfileRead, AnswersAsTheWindowsReader) {
    TProfile profile(GetParam().Text);
    EXPECT_EQ(profile.ReadValue("Options", GetParam().Key), GetParam().Expected);
}

// Longer than the 1023 characters the reader returns, so the last row of the table loses 477 of
// these digits.
const std::string kLongValue(1500, '7');

// ASCII text as UTF-16 with its byte-order mark.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    // Neither mark contains a zero byte, so building the string from a plain literal loses
    // nothing.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // The zero high byte goes first in big-endian order: 'L' becomes 00 4C there and 4C 00 in
        // little-endian. A byte above 0x7F is widened the same way, so the \xE9 of the big-endian
        // row becomes U+00E9.
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

using namespace std::string_literals;

// Rows with a NUL need the s suffix or an explicit length, since a plain literal would stop at it;
// the 19 counts 10 bytes of header line, 6 of "Logo=1", then the NUL, the x and the LF. "\xa0" is
// split from the "0" after it because a hex escape takes every hex digit that follows. In the row
// about quotes, the cut at the NUL leaves "1 with only its opening quote, so that quote stays;
// stripping quotes first would have given 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileRead,
    ::testing::Values(
        TReadCase{"plain", "[Options]\r\nBootGUI=1\r\n", "BootGUI", "1"},
        TReadCase{"names ignore case", "[oPTIONS]\nbootgui=1\n", "BootGUI", "1"},
        TReadCase{"blanks around names and value", "  [ Options\t]  \n \tBootGUI \t= \t0x1 \t\n",
                  "BootGUI", "0x1"},
        TReadCase{"double quotes", "[Options]\nBootDelay=\"30\"\n", "BootDelay", "30"},
        TReadCase{"single quotes", "[Options]\nBootDelay= '30' \n", "BootDelay", "30"},
        TReadCase{"unmatched quotes stay", "[Options]\nBootDelay=\"30'\n", "BootDelay", "\"30'"},
        TReadCase{"a lone quote stays", "[Options]\nBootDelay=\"\n", "BootDelay", "\""},
        TReadCase{"empty value", "[Options]\nBootDelay=\n", "BootDelay", ""},
        TReadCase{"value keeps its equals signs", "[Options]\nWinDir=a=b\n", "WinDir", "a=b"},
        TReadCase{"first key wins", "[Options]\nLogo=0\nLogo=1\n", "Logo", "0"},
        TReadCase{"first section wins", "[Options]\nBootMulti=1\n[Options]\nLogo=0\n", "Logo",
                  std::nullopt},
        TReadCase{"key of another section", "[Paths]\nLogo=0\n[Options]\n", "Logo", std::nullopt},
        TReadCase{"key before any section", "Logo=0\n[Options]\n", "Logo", std::nullopt},
        TReadCase{"no section", "Logo=0\n", "Logo", std::nullopt},
        TReadCase{"comment line", "[Options]\n;Logo=0\n", "Logo", std::nullopt},
        TReadCase{"indented comment", "[Options]\n  ;Logo=0\n", "Logo", std::nullopt},
        TReadCase{"line without equals", "[Options]\nLogo\n", "Logo", ""},
        TReadCase{"line without equals hides a later key", "[Options]\nLogo \nLogo=0\n", "Logo",
                  ""},
        TReadCase{"lone CR breaks", "[Options]\rBootGUI=1\rLogo=0\r", "Logo", "0"},
        TReadCase{"a CR inside a line ends it", "[Options]\nLogo=0\r1\n", "Logo", "0"},
        TReadCase{"LF CR breaks", "[Paths]\n\r[Options]\n\rLogo=0\n\r", "Logo", "0"},
        TReadCase{"vertical tab, form feed and Ctrl-Z are blanks",
                  "\x1a[\vOptions\f]\nLogo\f=\v0\x1a\n\x1a", "Logo", "0"},
        TReadCase{"no-break space is no blank",
                  "[Options]\nLogo=\xa0"
                  "0\n",
                  "Logo",
                  "\xa0"
                  "0"},
        TReadCase{"prefix of a key", "[Options]\nBootMenuDelay=5\n", "BootMenu", std::nullopt},
        TReadCase{"CRLF kept out of the value", "[Options]\r\nLogo=0\r\n", "Logo", "0"},
        TReadCase{"no final break", "[Options]\r\nLogo=0", "Logo", "0"},
        TReadCase{"value cut at a NUL", std::string("[Options]\nLogo=1\0x\n", 19), "Logo", "1"},
        TReadCase{"value cut at a NUL before its quotes go", "[Options]\nLogo=\"1\0\"\n"s, "Logo",
                  "\"1"},
        TReadCase{"a NUL ends a section name", "[Options\0x]\nLogo=0\n"s, "Logo", "0"},
        TReadCase{"a NUL ends a key name", "[Options]\nLogo\0x=0\n"s, "Logo", "0"},
        TReadCase{"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[Options]\r\nLogo=0\r\n", "Logo",
                  "0"},
        TReadCase{"the mark counts only at the start",
                  "[Paths]\r\n\xEF\xBB\xBF[Options]\r\nLogo=0\r\n", "Logo", std::nullopt},
        TReadCase{"UTF-16 little-endian", Utf16("[Options]\r\nBootGUI=0x1\r\nLogo=0\r\n", false),
                  "Logo", "0"},
        TReadCase{"UTF-16 big-endian", Utf16("[Paths]\nX=\xE9\n[Options]\nLogo=\"0\"", true),
                  "Logo", "0"},
        TReadCase{"value cut to 1023 characters", "[Options]\nBootDelay=" + kLongValue + "\n",
                  "BootDelay", std::string(1023, '7')}));

class ProfileWrite : public ::testing::Test {
protected:
    // Writes one value to [Options] and returns the complete text by value, as the profile ends
    // with this call.
    static std::string Written(std::string text, const char* key, const char* value) {
        TProfile profile(std::move(text));
        profile.WriteValue("Options", key, value);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The caller's comparison of the text therefore still runs after a failed
        // read-back.
        EXPECT_EQ(profile.ReadValue("Options", key), value);
        return profile.Text();
    }
};

TEST_F(ProfileWrite, ReplacesOnlyTheValueKeepingTheKeysSpelling) {
    // The blanks on both sides of the old value survive, as do the header's capitals and the key's
    // small letters.
    EXPECT_EQ(Written("[Paths]\r\nWinDir=C:\\WINDOWS\r\n[OPTIONS]\r\n  bootgui = 2  \r\n;c\r\n",
                      "BootGUI", "0"),
              "[Paths]\r\nWinDir=C:\\WINDOWS\r\n[OPTIONS]\r\n  bootgui = 0  \r\n;c\r\n");
    // The quotes belong to the value being replaced, so they go with it.
    EXPECT_EQ(Written("[Options]\nBootDelay=\"30\"\n", "BootDelay", "5"),
              "[Options]\nBootDelay=5\n");
    // With a duplicate key only the first line changes, as that is the one the reader answers
    // from.
    EXPECT_EQ(Written("[Options]\nLogo=0\nLogo=0\n", "Logo", "1"), "[Options]\nLogo=1\nLogo=0\n");
}

TEST_F(ProfileWrite, AddsAMissingKeyAfterTheLastKeyLineBeforeThePadding) {
    // The new line follows BootGUI=1, the last key line, and not the end of the section, so the
    // padding comments and the blank line stay together below it.
    EXPECT_EQ(
        Written("[Options]\r\nBootGUI=1\r\n;\r\n;xxxxa\r\n;xxxxb\r\n\r\n[Other]\r\n", "Logo", "1"),
        "[Options]\r\nBootGUI=1\r\nLogo=1\r\n;\r\n;xxxxa\r\n;xxxxb\r\n\r\n[Other]\r\n");
    // A section with no key line takes the new key directly under its header, above the comment.
    EXPECT_EQ(Written("[Options]\n;only a comment\n", "Logo", "1"),
              "[Options]\nLogo=1\n;only a comment\n");
}

TEST_F(ProfileWrite, AddsAMissingSectionAtTheEnd) {
    // The added header and key use the line break already found in the file: LF here, CRLF in the
    // next case.
    EXPECT_EQ(Written("[Paths]\nWinDir=C:\\WINDOWS\n", "Logo", "1"),
              "[Paths]\nWinDir=C:\\WINDOWS\n[Options]\nLogo=1\n");
    // The last line has no break, so one is put before the new header, and the file still ends
    // without one.
    EXPECT_EQ(Written("[Paths]\r\nWinDir=C:\\WINDOWS", "Logo", "1"),
              "[Paths]\r\nWinDir=C:\\WINDOWS\r\n[Options]\r\nLogo=1");
    // An empty file offers no break to copy, so CRLF is used, and here the new last line is
    // terminated.
    EXPECT_EQ(Written("", "Logo", "1"), "[Options]\r\nLogo=1\r\n");
}

TEST_F(ProfileWrite, AKeyAddedAtTheEndOfAnUnterminatedFileGetsItsOwnLine) {
    EXPECT_EQ(Written("[Options]\nBootGUI=1", "Logo", "1"), "[Options]\nBootGUI=1\nLogo=1");
    // The header is the whole file and has no break to copy, hence CRLF between it and the key.
    EXPECT_EQ(Written("[Options]", "Logo", "1"), "[Options]\r\nLogo=1");
}

TEST_F(ProfileWrite, GivesAKeyWithoutEqualsSignItsValue) {
    // The equals sign and value go right after the name, ahead of the blanks that trailed it. The
    // later Logo=0 stays as it is, since the first line already hid it from the reader.
    EXPECT_EQ(Written("[Options]\r\n  Logo \t\r\nLogo=0\r\n", "Logo", "1"),
              "[Options]\r\n  Logo=1 \t\r\nLogo=0\r\n");
}

TEST_F(ProfileWrite, KeepsLoneCarriageReturnsAsLineBreaks) {
    EXPECT_EQ(Written("[Options]\rBootGUI=1\rLogo=0\r", "Logo", "1"),
              "[Options]\rBootGUI=1\rLogo=1\r");
    EXPECT_EQ(Written("[Options]\rBootGUI=1\r", "Logo", "1"), "[Options]\rBootGUI=1\rLogo=1\r");
}

TEST_F(ProfileWrite, KeepsEveryByteOfEveryOtherLine) {
    std::string odd = "[Paths]\r\n";
    // The counter is an int because an unsigned char would wrap before 256 and never end the loop.
    // LF is left out, but CR is not, so these bytes form two lines.
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\n')
            odd += static_cast<char>(byte);
    odd += "\r\nlone\rcarriage return\n[Options]\r\n  ; padding   \r\nLogo=0\n\t\r\n";
    std::string expected = odd;
    // The bytes above run in ascending order and cannot spell "Logo=0", so the search lands on the
    // real key line.
    expected.replace(expected.find("Logo=0"), 6, "Logo=1");
    EXPECT_EQ(Written(odd, "Logo", "1"), expected);
}

// If the new line ended in CR alone, that CR and the LF of the blank line after it would read as a
// single CRLF and the blank line would vanish. Ending it with CRLF keeps that LF as a break of its
// own.
TEST_F(ProfileWrite, ALoneCarriageReturnBreakDoesNotJoinTheNextLineFeed) {
    // The file's style is a lone CR; the line after the new one starts with an LF.
    EXPECT_EQ(Written("[Options]\rBootGUI=1\n\n;pad\r", "Logo", "1"),
              "[Options]\rBootGUI=1\nLogo=1\r\n\n;pad\r");
}

// Where the reader skips a mark or stops a name at a NUL, a write must find
// the same line, not add a second section or key that the reader never sees.
TEST_F(ProfileWrite, FindsTheLineTheReaderFindsPastAMarkOrANul) {
    EXPECT_EQ(Written("\xEF\xBB\xBF[Options]\r\nLogo=1\r\n", "Logo", "0"),
              "\xEF\xBB\xBF[Options]\r\nLogo=0\r\n");
    EXPECT_EQ(Written("[Options\0x]\nLogo=1\n"s, "Logo", "0"), "[Options\0x]\nLogo=0\n"s);
    EXPECT_EQ(Written("[Options]\nLogo\0x=1\n"s, "Logo", "0"), "[Options]\nLogo\0x=0\n"s);
    // The whole old value is replaced, including the NUL and the quote behind it that the reader
    // never returns, so the result holds no NUL and a plain literal is enough.
    EXPECT_EQ(Written("[Options]\nLogo=\"1\0\"\n"s, "Logo", "0"), "[Options]\nLogo=0\n");
}

TEST(ProfileEncoding, OnlyAUtf16FileRefusesToBeWrittenAsBytes) {
    EXPECT_FALSE(TProfile(Utf16("[Options]\r\n", false)).Writable());
    EXPECT_FALSE(TProfile(Utf16("[Options]\r\n", true)).Writable());
    EXPECT_TRUE(TProfile("\xEF\xBB\xBF[Options]\r\n").Writable());
    // FF FE bytes anywhere but at the start are ordinary content and do not make the file UTF-16.
    EXPECT_TRUE(TProfile("[Options]\r\n\xFF\xFE").Writable());
}

TEST(ProfileEncoding, Utf16ReadsAsUtf8WithPairsJoinedAndLoneHalvesReplaced) {
    // "[Options]", then WinDir=é€😀, a lone high surrogate and an odd last byte.
    std::string file = Utf16("[Options]\nWinDir=", false);
    // Appended by hand because Utf16 can only widen single bytes. The pair D83D DE00 joins as
    // 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, while the lone D800 becomes U+FFFD, the EF BF BD
    // at the end of the expected value. The odd 0x41 after the line break adds no entry.
    file += "\xE9\x00\xAC\x20\x3D\xD8\x00\xDE\x00\xD8\n\x00\x41"s;
    EXPECT_EQ(TProfile(file).ReadSection("Options"),
              (std::vector<TProfileEntry>{
                  {"WinDir", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"}}));
}

// Each write has to find its line in the text as the earlier writes left it. BootMulti is
// rewritten in place after a line was added below it, and Network then goes after BootDelay, the
// newest last key.
TEST_F(ProfileWrite, ManyWritesThenOneText) {
    TProfile profile("[Options]\r\nBootMulti=1\r\n;pad\r\n");
    profile.WriteValue("Options", "BootMulti", "0");
    profile.WriteValue("Options", "BootDelay", "2");
    profile.WriteValue("Options", "BootMulti", "1");
    profile.WriteValue("Options", "Network", "1");
    EXPECT_EQ(profile.Text(), "[Options]\r\nBootMulti=1\r\nBootDelay=2\r\nNetwork=1\r\n;pad\r\n");
}

// Entries keep file order and the spelling of their first line. Later duplicates are dropped
// whatever their case, so LoadTop without a value hides loadtop=1. A line with no name before its
// equals sign is left out, and the second [Options] adds nothing.
TEST(ProfileSection, ListsEachKeyOnceAsTheReaderSeesIt) {
    const TProfile profile("[Paths]\r\nWinDir=C:\\WINDOWS\r\n"
                           "[options]\r\n"
                           "  AutoScan = 2 \r\n"
                           ";Logo=0\r\n"
                           "LoadTop\r\n"
                           "autoscan=0\r\n"
                           "loadtop=1\r\n"
                           "JunkLine\r\n"
                           "=orphan\r\n"
                           "WinVer=\"4.10.2222\"\r\n"
                           "[Options]\r\n"
                           "DrvSpace=0\r\n");
    EXPECT_EQ(profile.ReadSection("Options"),
              (std::vector<TProfileEntry>{
                  {"AutoScan", "2"}, {"LoadTop", ""}, {"JunkLine", ""}, {"WinVer", "4.10.2222"}}));
    EXPECT_TRUE(profile.ReadSection("Missing").empty());
}

} // namespace
} // namespace quorbin
