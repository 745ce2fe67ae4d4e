#include "dos_attribute_record.h"

#include "text_to_integer.h"

#include <cstdio>

namespace quorbin {

namespace {

// The versions of the record and where their attributes are. From version
// 3 on, a flag word comes first and says whether the attributes are valid.
struct TRecordVersion {
    std::uint16_t Version;
    std::size_t AttributesAt; // from the start of the version's fields
    std::size_t FieldsSize;   // the least the fields take
    bool HasValidFlags;
};

constexpr std::uint32_t kAttributesValid = 0x1;
constexpr std::uint16_t kTextOnlyVersion = 0xFFFF; // stands for the plain text form

constexpr TRecordVersion kRecordVersions[] = {
    {1, 0, 40, false}, // attributes, EA size, size, allocation size, two times
    {2, 4, 53, false}, // flags first, then as 1, a third time and a name
    {3, 4, 44, true},  // valid flags, then as 1
    {4, 4, 24, true},  // valid flags, attributes, two times
    {5, 4, 16, true},  // valid flags, attributes, creation time
};

const TRecordVersion* FindVersion(std::uint16_t version) {
    for (const TRecordVersion& known : kRecordVersions)
        if (known.Version == version)
            return &known;
    return nullptr;
}

std::size_t AlignedTo(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string HexText(std::uint32_t attributes) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", attributes);
    return text;
}

std::optional<std::uint32_t> ParseHexText(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::optional<std::int32_t> value = TextToInteger(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

struct TParsedRecord {
    std::string_view Hex;
    std::uint16_t Version = kTextOnlyVersion;
    const TRecordVersion* Known = nullptr;
    std::string_view Fields; // of a binary record
    bool TextEndsInNul = false;
};

std::optional<TParsedRecord> Parse(std::string_view bytes) {
    TParsedRecord parsed;
    const std::size_t nul = bytes.find('\0');
    parsed.Hex = bytes.substr(0, nul);
    if (nul == std::string_view::npos || bytes.size() - nul - 1 < 4) {
        // Text alone, perhaps with its NUL: the hex must read.
        parsed.TextEndsInNul = nul != std::string_view::npos;
        if (!ParseHexText(parsed.Hex) || (nul != std::string_view::npos && nul + 1 != bytes.size()))
            return std::nullopt;
        return parsed;
    }
    const std::size_t versionAt = AlignedTo(nul + 1, 2);
    if (versionAt + 4 > bytes.size())
        return std::nullopt;
    parsed.Version = static_cast<std::uint16_t>(LittleEndian(bytes, versionAt, 2));
    if (LittleEndian(bytes, versionAt + 2, 2) != parsed.Version)
        return std::nullopt;
    parsed.Known = FindVersion(parsed.Version);
    const std::size_t fieldsAt = AlignedTo(versionAt + 4, 4);
    if (!parsed.Known || fieldsAt + parsed.Known->FieldsSize > bytes.size())
        return std::nullopt;
    parsed.Fields = bytes.substr(fieldsAt);
    return parsed;
}

} // namespace

bool IsDosAttributeText(std::string_view bytes) {
    std::optional<TParsedRecord> parsed = Parse(bytes);
    return parsed && !parsed->Known;
}

std::optional<std::uint32_t> ReadDosAttributeRecord(std::string_view bytes) {
    std::optional<TParsedRecord> parsed = Parse(bytes);
    if (!parsed)
        return std::nullopt;
    if (!parsed->Known)
        return ParseHexText(parsed->Hex);
    const TRecordVersion& version = *parsed->Known;
    if (version.HasValidFlags && (LittleEndian(parsed->Fields, 0, 4) & kAttributesValid) == 0)
        return 0; // a record that keeps only times: no attribute set
    return LittleEndian(parsed->Fields, version.AttributesAt, 4);
}

std::optional<std::string> WriteDosAttributeRecord(std::optional<std::string_view> old,
                                                   std::uint32_t attributes) {
    if (!old)
        return HexText(attributes);
    std::optional<TParsedRecord> parsed = Parse(*old);
    if (!parsed)
        return std::nullopt;
    if (!parsed->Known)
        return HexText(attributes) + (parsed->TextEndsInNul ? std::string(1, '\0') : "");

    // A record: the hex text, when it has one, follows the attributes; its new
    // length moves the fields to their new alignment.
    std::string bytes = parsed->Hex.empty() ? std::string() : HexText(attributes);
    bytes += '\0';
    bytes.resize(AlignedTo(bytes.size(), 2), '\0');
    bytes.append(
        {static_cast<char>(parsed->Version & 0xFF), static_cast<char>(parsed->Version >> 8),
         static_cast<char>(parsed->Version & 0xFF), static_cast<char>(parsed->Version >> 8)});
    bytes.resize(AlignedTo(bytes.size(), 4), '\0');
    const std::size_t fieldsAt = bytes.size();
    bytes.append(parsed->Fields);
    const TRecordVersion& version = *parsed->Known;
    if (version.HasValidFlags)
        PutLittleEndian(bytes, fieldsAt, LittleEndian(parsed->Fields, 0, 4) | kAttributesValid);
    PutLittleEndian(bytes, fieldsAt + version.AttributesAt, attributes);
    return bytes;
}

} // namespace quorbin
