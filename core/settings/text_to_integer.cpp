/*
 * Turns a text into a signed 32-bit integer, or into nothing when a character or the size does not
 * fit. TextToInteger strips the prefix that picks the base and hands the rest to one of two strict
 * parsers, which skip no blanks. Hexadecimal may fill all 32 bits and so come out negative;
 * decimal takes a sign but stops at 2147483647 on either side of zero.
 */
#include "text_to_integer.h"

namespace quorbin {

namespace {

constexpr std::uint32_t kLargestMagnitude = 2147483647; // INT32_MAX; -2147483648 is refused too
constexpr unsigned kHexDigitsIn32Bits = 8;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    unsigned significant = 0;
    for (char c : digits) {
        int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // So "$000000001" is 1 despite its nine digits.
        if (significant == 0 && digit == 0)
            continue; // leading zeros do not count against the 32 bits
        if (++significant > kHexDigitsIn32Bits)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // FFFFFFFF gives -1.
    return static_cast<std::int32_t>(value); // the 32-bit pattern, read as signed
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0; // wide enough that one more digit cannot wrap it
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so that a text of any length is refused before the sum can
        // wrap.
        if (magnitude > kLargestMagnitude)
            return std::nullopt;
    }
    auto value = static_cast<std::int32_t>(magnitude);
    return negative ? -value : value;
}

} // namespace

std::optional<std::int32_t> TextToInteger(std::string_view text, THexPrefix prefix) {
    bool hex = false;
    // Tested before spaces are skipped, so " 0x10" is refused; a bare "0x" goes to the decimal
    // parser, which stops at the x.
    if (prefix == THexPrefix::Accepted && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        hex = true;
    } else {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (!text.empty() && text.front() == '$') {
            text.remove_prefix(1);
            hex = true;
        }
    }
    return hex ? ParseHex(text) : ParseDecimal(text);
}

} // namespace quorbin
