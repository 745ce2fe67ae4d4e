/*
 * Finds the encoding of a profile from its first bytes and turns UTF-16 text into UTF-8, so that
 * its lines can be parsed as bytes. DetectEncoding comes first: its mark length tells the caller
 * what to cut off, and its encoding gives the byte order for Utf16ToUtf8, which looks for no mark
 * itself. Malformed input is no error: the decoder puts a replacement character where half of a
 * pair stands alone.
 */
#include "profile_encoding.h"

namespace quorbin {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Surrogates must be dealt with before this call: 0xD800 would come out as three bytes that are
// not valid UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
    auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (c < 0x80) {
        out += byte(c);
    } else if (c < 0x800) {
        out += byte(0xC0 | (c >> 6));
        out += byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += byte(0xE0 | (c >> 12));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    } else {
        out += byte(0xF0 | (c >> 18));
        out += byte(0x80 | ((c >> 12) & 0x3F));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

TEncodingMark DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark))
        return {TProfileEncoding::Utf8, kUtf8Mark.size()};
    if (bytes.starts_with(kUtf16LittleEndianMark))
        return {TProfileEncoding::Utf16LittleEndian, kUtf16LittleEndianMark.size()};
    if (bytes.starts_with(kUtf16BigEndianMark))
        return {TProfileEncoding::Utf16BigEndian, kUtf16BigEndianMark.size()};
    return {};
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        // Without the unsigned step a byte from 0x80 up could be negative and spill ones over the
        // other half.
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = unitAt(i);
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(text, kReplacementCharacter);
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

} // namespace quorbin
