// DEFLATE (RFC 1951) and its zlib wrapper (RFC 1950), decoded into a buffer
// that holds the whole result. Since every byte written stays in `out`, the
// output itself is the 32 KiB window a distance reaches back into.
//
// Huffman codes are decoded through a table indexed by the next kFastBits
// bits of the stream, which holds every code that short; the rarer longer
// codes are found by walking the canonical code length by length. Every
// count read from the stream is checked against its limit before it is
// used, and every read and write is checked against the end of its buffer:
// the data comes from image files, which may be hostile.
#include "inflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quorbin {

namespace {

// The limits of the format.
constexpr unsigned kMaxCodeBits = 15;         // the longest Huffman code
constexpr unsigned kMaxCodeLengthBits = 7;    // the longest code of the code-length code
constexpr std::size_t kLiteralSymbols = 288;  // literal/length symbols the fixed code has
constexpr std::size_t kDistanceSymbols = 32;  // distance symbols the fixed code has
constexpr std::size_t kMaxLiteralCodes = 286; // a dynamic block may define no more...
constexpr std::size_t kMaxDistanceCodes = 30; // ...and no more distance codes
constexpr std::size_t kCodeLengthSymbols = 19;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr std::size_t kLengthSymbols = 29; // 257..285
constexpr std::size_t kDistanceCodes = 30; // 0..29; 30 and 31 are never valid
constexpr unsigned kFastBits = 10;         // codes this short decode in one look-up
constexpr std::uint32_t kAdlerModulus = 65521;

enum class TBlockType : unsigned { Stored = 0, Fixed = 1, Dynamic = 2, Reserved = 3 };

// What went wrong; worded once, in Reason().
enum class TFault {
    EndsTooSoon,
    DistanceBeforeStart,
    ReservedBlockType,
    StoredLengthMismatch,
    TooManyCodes,
    OverSubscribedCode,
    IncompleteCode,
    RepeatWithoutLength,
    RepeatPastEnd,
    NoEndOfBlock,
    UnknownCode,
    TooLong,
    TooShort,
    BadZlibHeader,
    NotDeflate,
    WindowTooLarge,
    PresetDictionary,
    WrongChecksum,
};

std::string Reason(TFault fault) {
    switch (fault) {
    case TFault::EndsTooSoon:
        return "the compressed data ends too soon";
    case TFault::DistanceBeforeStart:
        return "the compressed data is damaged: a distance reaches before the start";
    case TFault::ReservedBlockType:
        return "the compressed data is damaged: a block is of the reserved type";
    case TFault::StoredLengthMismatch:
        return "the compressed data is damaged: a stored block's length and its complement "
               "disagree";
    case TFault::TooManyCodes:
        return "the compressed data is damaged: a block defines too many length or distance "
               "codes";
    case TFault::OverSubscribedCode:
        return "the compressed data is damaged: a Huffman code has more codes than fit";
    case TFault::IncompleteCode:
        return "the compressed data is damaged: a Huffman code is incomplete";
    case TFault::RepeatWithoutLength:
        return "the compressed data is damaged: a code length repeats before any was given";
    case TFault::RepeatPastEnd:
        return "the compressed data is damaged: code lengths run past their count";
    case TFault::NoEndOfBlock:
        return "the compressed data is damaged: a block has no end-of-block code";
    case TFault::UnknownCode:
        return "the compressed data is damaged: an invalid code";
    case TFault::TooLong:
        return "the compressed data is damaged: it gives more bytes than it should";
    case TFault::TooShort:
        return "the compressed data is damaged: it gives fewer bytes than it should";
    case TFault::BadZlibHeader:
        return "the compressed data is damaged: its zlib header check is wrong";
    case TFault::NotDeflate:
        return "the compressed data is damaged: its zlib header names another method than "
               "deflate";
    case TFault::WindowTooLarge:
        return "the compressed data is damaged: its zlib header asks for a window over 32 KiB";
    case TFault::PresetDictionary:
        return "the compressed data needs a preset dictionary, which no image supplies";
    case TFault::WrongChecksum:
        return "its checksum is wrong";
    }
    return "the compressed data is damaged";
}

// The stream's bits, least significant first within each byte, as the
// format packs them. Up to 64 bits wait in `Bits`; each is a whole byte of
// `In` not yet consumed, so the reader can step back to a byte boundary.
class TBitReader {
public:
    explicit TBitReader(std::span<const char> in) : In(in) {}

    // Tops the waiting bits up to at least 57, or to all that is left.
    void Refill() {
        while (Count <= 56 && Next < In.size()) {
            Bits |= std::uint64_t(static_cast<unsigned char>(In[Next++])) << Count;
            Count += 8;
        }
    }

    // The next `count` bits (at most 57) as a number, consumed.
    bool Take(unsigned count, std::uint32_t& value) {
        if (Count < count) {
            Refill();
            if (Count < count) {
                return false;
            }
        }
        value = static_cast<std::uint32_t>(Bits & ((std::uint64_t(1) << count) - 1));
        Drop(count);
        return true;
    }

    std::uint64_t Peek() const { return Bits; }
    unsigned Available() const { return Count; }
    void Drop(unsigned count) {
        Bits >>= count;
        Count -= count;
    }

    // Skips to the next byte boundary and hands the waiting whole bytes back
    // to the input, so that byte-wise reads can go straight to `In`.
    void AlignToByte() {
        Drop(Count % 8);
        Next -= Count / 8;
        Bits = 0;
        Count = 0;
    }

    // Byte-wise reads; only after AlignToByte().
    std::size_t BytesLeft() const { return In.size() - Next; }
    const char* Here() const { return In.data() + Next; }
    void Skip(std::size_t bytes) { Next += bytes; }

private:
    std::span<const char> In;
    std::size_t Next = 0; // the first byte not yet in `Bits`
    std::uint64_t Bits = 0;
    unsigned Count = 0;
};

// Which set of code lengths a code comes from: the code-length code of a
// dynamic block must be complete; a literal/length or distance code may
// have a single code of one bit, as encoders write for a block that uses
// one distance only.
enum class TCodeKind { CodeLengths, LiteralsOrDistances };

// One canonical Huffman code (RFC 1951, 3.2.2), ready for decoding.
class THuffmanCode {
public:
    std::optional<TFault> Build(std::span<const std::uint8_t> lengths, TCodeKind kind);
    bool Decode(TBitReader& reader, unsigned& symbol, TFault& fault) const;

private:
    bool DecodeLong(TBitReader& reader, unsigned& symbol, TFault& fault) const;

    // How many codes have each length, and the symbols in the order of
    // their codes (by length, then by symbol).
    std::array<std::uint16_t, kMaxCodeBits + 1> CountOfLength{};
    std::array<std::uint16_t, kLiteralSymbols> SymbolsInCodeOrder{};
    // Indexed by the next kFastBits bits: symbol << 4 | code length, or 0
    // where the code is longer than kFastBits (or no code starts so).
    std::array<std::uint16_t, 1u << kFastBits> Fast{};
};

// Reverses the low `count` bits: codes are defined most significant bit
// first, but the stream delivers them one bit at a time from the low end.
unsigned ReverseBits(unsigned code, unsigned count) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < count; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1);
    }
    return reversed;
}

std::optional<TFault> THuffmanCode::Build(std::span<const std::uint8_t> lengths, TCodeKind kind) {
    CountOfLength.fill(0);
    for (std::uint8_t length : lengths) {
        if (length > kMaxCodeBits) {
            return TFault::OverSubscribedCode; // cannot come from a stream: kept as a guard
        }
        ++CountOfLength[length];
    }
    CountOfLength[0] = 0;

    // Codes left unused at each length: below zero, more codes than fit.
    int left = 1;
    unsigned longest = 0;
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        left = left * 2 - CountOfLength[length];
        if (left < 0) {
            return TFault::OverSubscribedCode;
        }
        if (CountOfLength[length] != 0) {
            longest = length;
        }
    }
    // No code at all is allowed here: decoding any symbol then fails. An
    // incomplete code is allowed only as the single one-bit code.
    const bool singleOneBitCode = kind == TCodeKind::LiteralsOrDistances && longest == 1;
    if (longest != 0 && left > 0 && !singleOneBitCode) {
        return TFault::IncompleteCode;
    }

    // The first code of each length, and the first place of its symbols.
    std::array<unsigned, kMaxCodeBits + 2> nextCode{};
    std::array<unsigned, kMaxCodeBits + 2> nextPlace{};
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        nextCode[length + 1] = (nextCode[length] + CountOfLength[length]) << 1;
        nextPlace[length + 1] = nextPlace[length] + CountOfLength[length];
    }

    Fast.fill(0);
    for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        SymbolsInCodeOrder[nextPlace[length]++] = static_cast<std::uint16_t>(symbol);
        const unsigned code = nextCode[length]++;
        if (length <= kFastBits) {
            const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
            for (unsigned i = ReverseBits(code, length); i < Fast.size(); i += 1u << length) {
                Fast[i] = entry;
            }
        }
    }
    return std::nullopt;
}

bool THuffmanCode::Decode(TBitReader& reader, unsigned& symbol, TFault& fault) const {
    if (reader.Available() < kMaxCodeBits) {
        reader.Refill();
    }
    // Past the end of the input the waiting bits read as zeros; an entry
    // is only taken if all of its code's bits are really there.
    const std::uint16_t entry = Fast[reader.Peek() & (Fast.size() - 1)];
    const unsigned length = entry & 15u;
    if (length == 0) {
        return DecodeLong(reader, symbol, fault);
    }
    if (length > reader.Available()) {
        fault = TFault::EndsTooSoon;
        return false;
    }
    reader.Drop(length);
    symbol = entry >> 4;
    return true;
}

// The canonical walk: at each length the codes of that length are a run of
// consecutive numbers, after those of every shorter length.
bool THuffmanCode::DecodeLong(TBitReader& reader, unsigned& symbol, TFault& fault) const {
    const std::uint64_t bits = reader.Peek();
    unsigned code = 0;  // the bits read so far, first bit most significant
    unsigned first = 0; // the first code of the current length
    unsigned place = 0; // where that code's symbol is in SymbolsInCodeOrder
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        if (length > reader.Available()) {
            fault = TFault::EndsTooSoon;
            return false;
        }
        code |= (bits >> (length - 1)) & 1u;
        const unsigned count = CountOfLength[length];
        if (code - first < count) {
            reader.Drop(length);
            symbol = SymbolsInCodeOrder[place + (code - first)];
            return true;
        }
        place += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    fault = TFault::UnknownCode; // a code an incomplete (or empty) code leaves unused
    return false;
}

// The base and extra bits of each length and distance symbol (RFC 1951, 3.2.5).
constexpr std::array<std::uint16_t, kLengthSymbols> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, kDistanceCodes> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block gives the code-length code's lengths.
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code-length code's symbols past the plain lengths 0..15.
constexpr unsigned kRepeatPrevious = 16;  // 3..6 times, 2 extra bits
constexpr unsigned kRepeatZeroShort = 17; // 3..10 times, 3 extra bits
constexpr unsigned kRepeatZeroLong = 18;  // 11..138 times, 7 extra bits
static_assert(kRepeatZeroLong == kCodeLengthSymbols - 1, "the last symbol: no check past it");

std::uint32_t Adler32(std::span<const char> bytes) {
    // The sums may run this many bytes before they must be reduced, so
    // that the modulus is taken rarely and never overflows 32 bits.
    constexpr std::size_t kBytesBeforeReduce = 5552;
    std::uint32_t a = 1, b = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t end = std::min(bytes.size(), i + kBytesBeforeReduce);
        for (; i < end; ++i) {
            a += static_cast<unsigned char>(bytes[i]);
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
    }
    return b << 16 | a;
}

class TInflater {
public:
    TInflater(std::span<const char> in, std::span<char> out) : Reader(in), Out(out) {}

    std::optional<TFault> Blocks();
    std::optional<TFault> ZlibHeader();
    std::optional<TFault> ZlibTrailer();

private:
    std::optional<TFault> StoredBlock();
    std::optional<TFault> DynamicCodes();
    std::optional<TFault> CodedBlock(const THuffmanCode& literals, const THuffmanCode& distances);
    std::optional<TFault> Copy(unsigned length, unsigned distance);

    TBitReader Reader;
    std::span<char> Out;
    std::size_t Written = 0;
    THuffmanCode Literals;
    THuffmanCode Distances;
};

std::optional<TFault> TInflater::Blocks() {
    // The fixed codes (RFC 1951, 3.2.6), built once: they never change.
    static const auto fixed = [] {
        std::array<std::uint8_t, kLiteralSymbols> literal{};
        std::fill(literal.begin(), literal.begin() + 144, 8);
        std::fill(literal.begin() + 144, literal.begin() + 256, 9);
        std::fill(literal.begin() + 256, literal.begin() + 280, 7);
        std::fill(literal.begin() + 280, literal.end(), 8);
        std::array<std::uint8_t, kDistanceSymbols> distance{};
        distance.fill(5);
        std::pair<THuffmanCode, THuffmanCode> codes;
        // Complete codes: neither build can fail.
        codes.first.Build(literal, TCodeKind::LiteralsOrDistances);
        codes.second.Build(distance, TCodeKind::LiteralsOrDistances);
        return codes;
    }();

    for (;;) {
        std::uint32_t final = 0, type = 0;
        if (!Reader.Take(1, final) || !Reader.Take(2, type)) {
            return TFault::EndsTooSoon;
        }
        std::optional<TFault> fault;
        switch (static_cast<TBlockType>(type)) {
        case TBlockType::Stored:
            fault = StoredBlock();
            break;
        case TBlockType::Fixed:
            fault = CodedBlock(fixed.first, fixed.second);
            break;
        case TBlockType::Dynamic:
            fault = DynamicCodes();
            if (!fault) {
                fault = CodedBlock(Literals, Distances);
            }
            break;
        case TBlockType::Reserved:
            return TFault::ReservedBlockType;
        }
        if (fault) {
            return fault;
        }
        if (final != 0) {
            break;
        }
    }
    if (Written != Out.size()) {
        return TFault::TooShort;
    }
    return std::nullopt;
}

std::optional<TFault> TInflater::StoredBlock() {
    Reader.AlignToByte();
    if (Reader.BytesLeft() < 4) {
        return TFault::EndsTooSoon;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(Reader.Here());
    const unsigned length = header[0] | header[1] << 8;
    const unsigned complement = header[2] | header[3] << 8;
    if ((length ^ 0xFFFFu) != complement) {
        return TFault::StoredLengthMismatch;
    }
    Reader.Skip(4);
    if (Reader.BytesLeft() < length) {
        return TFault::EndsTooSoon;
    }
    if (Out.size() - Written < length) {
        return TFault::TooLong;
    }
    // An empty block may come with an empty output, whose data() may be
    // null, which memcpy must never be given even for no bytes.
    if (length != 0) {
        std::memcpy(Out.data() + Written, Reader.Here(), length);
    }
    Reader.Skip(length);
    Written += length;
    return std::nullopt;
}

// A dynamic block's header: the code-length code, then through it the
// lengths of the literal/length and distance codes (RFC 1951, 3.2.7).
std::optional<TFault> TInflater::DynamicCodes() {
    std::uint32_t literalCount = 0, distanceCount = 0, codeLengthCount = 0;
    if (!Reader.Take(5, literalCount) || !Reader.Take(5, distanceCount) ||
        !Reader.Take(4, codeLengthCount)) {
        return TFault::EndsTooSoon;
    }
    literalCount += 257;
    distanceCount += 1;
    codeLengthCount += 4; // at most 19: four bits
    if (literalCount > kMaxLiteralCodes || distanceCount > kMaxDistanceCodes) {
        return TFault::TooManyCodes;
    }

    std::array<std::uint8_t, kCodeLengthSymbols> codeLengthLengths{};
    for (std::size_t i = 0; i < codeLengthCount; ++i) {
        std::uint32_t length = 0;
        if (!Reader.Take(3, length)) {
            return TFault::EndsTooSoon;
        }
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
    }
    static_assert((1u << 3) - 1 == kMaxCodeLengthBits);
    THuffmanCode codeLengthCode;
    if (auto fault = codeLengthCode.Build(codeLengthLengths, TCodeKind::CodeLengths)) {
        return fault;
    }

    // The two codes' lengths are one run: a repeat may cross from one to the other.
    std::array<std::uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
    const std::size_t total = literalCount + distanceCount;
    std::size_t given = 0;
    while (given < total) {
        unsigned symbol = 0;
        TFault fault{};
        if (!codeLengthCode.Decode(Reader, symbol, fault)) {
            return fault;
        }
        if (symbol <= kMaxCodeBits) {
            lengths[given++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t times = 0;
        bool read = false;
        if (symbol == kRepeatPrevious) {
            if (given == 0) {
                return TFault::RepeatWithoutLength;
            }
            repeated = lengths[given - 1];
            read = Reader.Take(2, times);
            times += 3;
        } else if (symbol == kRepeatZeroShort) {
            read = Reader.Take(3, times);
            times += 3;
        } else { // kRepeatZeroLong: the code has no symbol past it
            read = Reader.Take(7, times);
            times += 11;
        }
        if (!read) {
            return TFault::EndsTooSoon;
        }
        if (times > total - given) {
            return TFault::RepeatPastEnd;
        }
        std::fill_n(lengths.begin() + given, times, repeated);
        given += times;
    }
    if (lengths[kEndOfBlock] == 0) {
        return TFault::NoEndOfBlock;
    }
    const std::span<const std::uint8_t> all(lengths.data(), total);
    if (auto fault = Literals.Build(all.first(literalCount), TCodeKind::LiteralsOrDistances)) {
        return fault;
    }
    return Distances.Build(all.subspan(literalCount), TCodeKind::LiteralsOrDistances);
}

std::optional<TFault> TInflater::CodedBlock(const THuffmanCode& literals,
                                            const THuffmanCode& distances) {
    for (;;) {
        unsigned symbol = 0;
        TFault fault{};
        if (!literals.Decode(Reader, symbol, fault)) {
            return fault;
        }
        if (symbol < kEndOfBlock) {
            if (Written == Out.size()) {
                return TFault::TooLong;
            }
            Out[Written++] = static_cast<char>(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) {
            return std::nullopt;
        }
        const unsigned lengthSymbol = symbol - kFirstLengthSymbol;
        if (lengthSymbol >= kLengthSymbols) {
            return TFault::UnknownCode; // 286 and 287, which only the fixed code has
        }
        std::uint32_t lengthExtra = 0;
        if (!Reader.Take(kLengthExtraBits[lengthSymbol], lengthExtra)) {
            return TFault::EndsTooSoon;
        }
        unsigned distanceSymbol = 0;
        if (!distances.Decode(Reader, distanceSymbol, fault)) {
            return fault;
        }
        if (distanceSymbol >= kDistanceCodes) {
            return TFault::UnknownCode; // 30 and 31, which only the fixed code has
        }
        std::uint32_t distanceExtra = 0;
        if (!Reader.Take(kDistanceExtraBits[distanceSymbol], distanceExtra)) {
            return TFault::EndsTooSoon;
        }
        if (auto copyFault = Copy(kLengthBase[lengthSymbol] + lengthExtra,
                                  kDistanceBase[distanceSymbol] + distanceExtra)) {
            return copyFault;
        }
    }
}

// Copies `length` bytes from `distance` back in the output. The two may
// overlap (a run of one byte is a distance of 1), so where they do the
// copy goes forward byte by byte, each byte seeing the one just written.
std::optional<TFault> TInflater::Copy(unsigned length, unsigned distance) {
    if (distance > Written) {
        return TFault::DistanceBeforeStart;
    }
    if (length > Out.size() - Written) {
        return TFault::TooLong;
    }
    char* to = Out.data() + Written;
    const char* from = to - distance;
    if (distance >= length) {
        std::memcpy(to, from, length);
    } else {
        for (unsigned i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    }
    Written += length;
    return std::nullopt;
}

// The two bytes in front of a zlib stream (RFC 1950, 2.2).
std::optional<TFault> TInflater::ZlibHeader() {
    std::uint32_t method = 0, flags = 0;
    if (!Reader.Take(8, method) || !Reader.Take(8, flags)) {
        return TFault::EndsTooSoon;
    }
    constexpr std::uint32_t kDeflateMethod = 8;
    constexpr std::uint32_t kLargestWindowInfo = 7; // a window of 2^(7+8) = 32 KiB
    constexpr std::uint32_t kPresetDictionaryFlag = 0x20;
    if ((method << 8 | flags) % 31 != 0) {
        return TFault::BadZlibHeader;
    }
    if ((method & 0x0F) != kDeflateMethod) {
        return TFault::NotDeflate;
    }
    if ((method >> 4) > kLargestWindowInfo) {
        return TFault::WindowTooLarge;
    }
    if ((flags & kPresetDictionaryFlag) != 0) {
        return TFault::PresetDictionary;
    }
    return std::nullopt;
}

// The Adler-32 of the output, most significant byte first, on the byte
// boundary after the final block.
std::optional<TFault> TInflater::ZlibTrailer() {
    Reader.AlignToByte();
    if (Reader.BytesLeft() < 4) {
        return TFault::EndsTooSoon;
    }
    const auto* stored = reinterpret_cast<const unsigned char*>(Reader.Here());
    const std::uint32_t expected = std::uint32_t(stored[0]) << 24 | std::uint32_t(stored[1]) << 16 |
                                   std::uint32_t(stored[2]) << 8 | stored[3];
    if (Adler32(Out) != expected) {
        return TFault::WrongChecksum;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Inflate(std::span<const char> in, std::span<char> out,
                                   TDeflateWrapper wrapper) {
    TInflater inflater(in, out);
    std::optional<TFault> fault;
    if (wrapper == TDeflateWrapper::Zlib) {
        fault = inflater.ZlibHeader();
    }
    if (!fault) {
        fault = inflater.Blocks();
    }
    if (!fault && wrapper == TDeflateWrapper::Zlib) {
        fault = inflater.ZlibTrailer();
    }
    if (fault) {
        return Reason(*fault);
    }
    return std::nullopt;
}

} // namespace quorbin
