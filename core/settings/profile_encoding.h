// The byte-order marks by which the Windows profile reader tells the
// encoding of a profile file, and the decoding of the UTF-16 ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorbin {

enum class TProfileEncoding { Bytes, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct TEncodingMark {
    TProfileEncoding Encoding = TProfileEncoding::Bytes;
    std::size_t Length = 0; // of the byte-order mark, 0 without one
};

// Only a mark at the very start counts; a file without one is read as bytes.
TEncodingMark DetectEncoding(std::string_view bytes);

// UTF-16 text after its mark, as UTF-8. A lone surrogate reads as U+FFFD and
// an odd last byte is dropped, as the reader drops it.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

} // namespace quorbin
