// The DOS attribute record of the user.DOSATTRIB extended attribute. The
// record fixtures are the bytes that Samba 4.17's own NDR encoder writes
// (ndr_pack of an xattr.DOSATTRIB from Debian's python3-samba), for a file
// created at NT time 0x01D9A2B3C4D5E6F7.
#include "dos_attribute_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorbin {
namespace {

using namespace std::string_literals;

// The s suffix keeps the full length of the literal. Taken as a plain C string it would end at its
// first zero byte, and the version 4 and 5 records, which begin with one, would be empty. The
// number that ends a name is the attribute word in hexadecimal.
const std::string kVersion1Attributes180 =
    "\x30\x78\x31\x38\x30\x00\x01\x00\x01\x00\x00\x00\x80\x01\x00\x00\x00\x00\x00\x00\x05\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01\xF8\xE6"
    "\xD5\xC4\xB3\xA2\xD9\x01"s;
// The expected result of writing 0x27 over the record above, not an input of its own.
const std::string kVersion1Attributes27 =
    "\x30\x78\x32\x37\x00\x00\x01\x00\x01\x00\x00\x00\x27\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01\xF8\xE6"
    "\xD5\xC4\xB3\xA2\xD9\x01"s;
const std::string kVersion2Attributes21 =
    "\x30\x78\x32\x31\x00\x00\x02\x00\x02\x00\x00\x00\x00\x00\x00\x00\x21\x00\x00\x00\x00\x00\x00"
    "\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2"
    "\xD9\x01\xF8\xE6\xD5\xC4\xB3\xA2\xD9\x01\xF8\xE6\xD5\xC4\xB3\xA2\xD9\x01\x4D\x53\x44\x4F\x53"
    "\x2E\x53\x59\x53\x00"s;
const std::string kVersion2Attributes27 =
    "\x30\x78\x32\x37\x00\x00\x02\x00\x02\x00\x00\x00\x00\x00\x00\x00\x27\x00\x00\x00\x00\x00\x00"
    "\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2"
    "\xD9\x01\xF8\xE6\xD5\xC4\xB3\xA2\xD9\x01\xF8\xE6\xD5\xC4\xB3\xA2\xD9\x01\x4D\x53\x44\x4F\x53"
    "\x2E\x53\x59\x53\x00"s;
const std::string kVersion3Attributes180 =
    "\x30\x78\x31\x38\x30\x00\x03\x00\x03\x00\x00\x00\x11\x00\x00\x00\x80\x01\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2"
    "\xD9\x01\x00\x00\x00\x00\x00\x00\x00\x00"s;
// Serves twice: as the result of writing 0x27 over the 0x180 record, and as the old record when 0
// is written.
const std::string kVersion3Attributes27 =
    "\x30\x78\x32\x37\x00\x00\x03\x00\x03\x00\x00\x00\x11\x00\x00\x00\x27\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2"
    "\xD9\x01\x00\x00\x00\x00\x00\x00\x00\x00"s;
// "0x0" is a byte shorter than "0x27": the fields move up to the next 4-byte boundary.
const std::string kVersion3Attributes0 =
    "\x30\x78\x30\x00\x03\x00\x03\x00\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00"s;
const std::string kVersion4Attributes26 =
    "\x00\x00\x04\x00\x04\x00\x00\x00\x51\x00\x00\x00\x26\x00\x00\x00\xF8\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01"s;
const std::string kVersion4Attributes27 =
    "\x00\x00\x04\x00\x04\x00\x00\x00\x51\x00\x00\x00\x27\x00\x00\x00\xF8\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01"s;
const std::string kVersion5Attributes20 =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01"s;
// The result for two old records, one with valid attributes and one without, and itself the old
// record when 0 is written.
const std::string kVersion5Attributes27 =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x27\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01"s;
const std::string kVersion5Attributes0 =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x00\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01"s;
// Only the creation time is valid; the attribute word means nothing.
const std::string kVersion5TimeOnly =
    "\x00\x00\x05\x00\x05\x00\x00\x00\x10\x00\x00\x00\x21\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9"
    "\x01"s;

struct TReadCase {
    const char* What;
    std::string Bytes;
    // No value means the record is refused; 0 is a real answer, given for a known record whose
    // attributes are not marked valid.
    std::optional<std::uint32_t> Attributes;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const TReadCase& c, std::ostream* out) {
    *out << c.What;
}

class DosAttributeRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(DosAttributeRead, GivesTheAttributesOfEveryKnownForm) {
    // Two optionals also differ when one is empty and the other holds 0, so a refusal cannot pass
    // for a record without attributes.
    EXPECT_EQ(ReadDosAttributeRecord(GetParam().Bytes), GetParam().Attributes);
}

// Among the refused cases, "39" is 0x27 in decimal, but text has to be hexadecimal. A binary
// record needs a known version that agrees with its level, and a version 5 record cut to 20 of its
// 24 bytes is refused as a whole. "0x180\0" with the suffix is six characters long, the written
// NUL included.
INSTANTIATE_TEST_SUITE_P(
    Table, DosAttributeRead,
    ::testing::Values(
        TReadCase{"text", "0x27", 0x27}, TReadCase{"text and its NUL", "0x180\0"s, 0x180},
        TReadCase{"upper-case text", "0X21", 0x21},
        TReadCase{"version 1", kVersion1Attributes180, 0x180},
        TReadCase{"version 2", kVersion2Attributes21, 0x21},
        TReadCase{"version 3", kVersion3Attributes180, 0x180},
        TReadCase{"version 4", kVersion4Attributes26, 0x26},
        TReadCase{"version 5", kVersion5Attributes20, 0x20},
        TReadCase{"version 5, attributes not valid", kVersion5TimeOnly, 0},
        TReadCase{"decimal text", "39", std::nullopt}, TReadCase{"empty", "", std::nullopt},
        TReadCase{"version 6",
                  "\x00\x00\x06\x00\x06\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00"
                  "\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01"s,
                  std::nullopt},
        TReadCase{"version and level apart",
                  "\x00\x00\x05\x00\x04\x00\x00\x00\x11\x00\x00\x00\x20"
                  "\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01"s,
                  std::nullopt},
        TReadCase{"version 5 cut short", kVersion5Attributes20.substr(0, 20), std::nullopt}));

struct TWriteCase {
    const char* What;
    // No value stands for a file that has no record yet, which is not the same as an empty string.
    std::optional<std::string> Old;
    std::uint32_t Attributes;
    // No value means that the old record is not understood and there is nothing to write in its
    // place.
    std::optional<std::string> Expected;
};

void PrintTo(const TWriteCase& c, std::ostream* out) {
    *out << c.What;
}

class DosAttributeWrite : public ::testing::TestWithParam<TWriteCase> {};

// The expected bytes are Samba's own for the new attributes: every other
// field and the form stay.
TEST_P(DosAttributeWrite, ChangesOnlyTheAttributes) {
    // The view points into the test's parameter, which lives for the whole test, so it stays valid
    // during the call.
    std::optional<std::string_view> old;
    if (GetParam().Old)
        old = *GetParam().Old;
    EXPECT_EQ(WriteDosAttributeRecord(old, GetParam().Attributes), GetParam().Expected);
}

// The old value decides the form of the new one: text stays text and keeps its NUL if it had one,
// and with no old value plain text is written. The three version 3 cases go from 0x180 to 0x27, to
// 0 and back to 0x180, so the hex text inside shrinks twice and grows again, and the fields behind
// it must move when the alignment changes. Starting from the time-only record, the result must
// also have the attributes marked valid.
INSTANTIATE_TEST_SUITE_P(
    Table, DosAttributeWrite,
    ::testing::Values(
        TWriteCase{"none before", std::nullopt, 0x27, "0x27"},
        TWriteCase{"text", "0x20", 0x27, "0x27"},
        TWriteCase{"text and its NUL", "0x180\0"s, 0x27, "0x27\0"s},
        TWriteCase{"version 1", kVersion1Attributes180, 0x27, kVersion1Attributes27},
        TWriteCase{"version 2", kVersion2Attributes21, 0x27, kVersion2Attributes27},
        TWriteCase{"version 3, shorter hex", kVersion3Attributes180, 0x27, kVersion3Attributes27},
        TWriteCase{"version 3, hex shorter still", kVersion3Attributes27, 0, kVersion3Attributes0},
        TWriteCase{"version 3, hex longer", kVersion3Attributes0, 0x180, kVersion3Attributes180},
        TWriteCase{"version 4", kVersion4Attributes26, 0x27, kVersion4Attributes27},
        TWriteCase{"version 5", kVersion5Attributes20, 0x27, kVersion5Attributes27},
        TWriteCase{"version 5 to none", kVersion5Attributes27, 0, kVersion5Attributes0},
        TWriteCase{"version 5, attributes made valid", kVersion5TimeOnly, 0x27,
                   kVersion5Attributes27},
        TWriteCase{"version 6 is left alone",
                   "\x00\x00\x06\x00\x06\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00"s, 0x27,
                   std::nullopt},
        TWriteCase{"garbage is left alone", "attributes", 0x27, std::nullopt}));

} // namespace
} // namespace quorbin
