// The DEFLATE decoder against zlib: what zlib compresses, in every block
// kind it writes, comes back byte for byte; damaged and hostile streams are
// refused with a reason, and on hand-built streams the decoder agrees with
// zlib's own decoder on whether they are valid.
#include "inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorbin {
namespace {

using TBytes = std::vector<char>;

// ---- zlib, the yardstick ------------------------------------------------

struct TDeflateSettings {
    TDeflateWrapper Wrapper;
    int Level;
    int Strategy;
};

// Compresses in a single call. The buffer is made large enough for the worst case, so the stream
// must be finished when deflate returns.
TBytes Deflate(const TBytes& data, TDeflateSettings settings) {
    z_stream stream{};
    // zlib takes negative window bits as a request for a bare stream without header or checksum.
    // Both values give a window of 2^15 = 32768 bytes.
    const int windowBits = settings.Wrapper == TDeflateWrapper::Raw ? -15 : 15;
    EXPECT_EQ(deflateInit2(&stream, settings.Level, Z_DEFLATED, windowBits, 8, settings.Strategy),
              Z_OK);
    // Asked after the initialisation, because the bound depends on the settings the stream was
    // given.
    TBytes out(deflateBound(&stream, data.size()));
    // The cast is for zlib's interface, which declares its input pointer without const but does
    // not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END says that the whole stream fitted. Z_OK here would mean a stream cut short.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// zlib's verdict on a stream that should give exactly `size` bytes.
bool ZlibAccepts(const TBytes& in, std::size_t size, TDeflateWrapper wrapper, TBytes& out) {
    // The verdict is strict in both directions: the stream has to reach its end and has to fill
    // the output exactly.
    z_stream stream{};
    if (inflateInit2(&stream, wrapper == TDeflateWrapper::Raw ? -15 : 15) != Z_OK) {
        return false;
    }
    // zlib takes a null output pointer for a misuse, even with no room asked for.
    out.assign(size + 1, 0);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    // One less than the buffer holds. The extra byte only keeps the pointer from being null when
    // `size` is 0, and zlib is not told about it.
    stream.avail_out = static_cast<uInt>(size);
    const int result = inflate(&stream, Z_FINISH);
    // A stream that is too short ends with room left over, and one that is too long runs out of
    // room before its end. Either way the answer is false.
    const bool accepted = result == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    // Drops the extra byte, so the caller sees `size` bytes.
    out.resize(size);
    return accepted;
}

// The caller sizes `out` beforehand, and that size is the length the stream has to give. The
// result is nullopt on success, otherwise the reason for the refusal.
std::optional<std::string> InflateInto(const TBytes& in, TBytes& out, TDeflateWrapper wrapper) {
    return Inflate(in, out, wrapper);
}

// ---- data shapes ------------------------------------------------------------

TBytes Zeros(std::size_t size) {
    return TBytes(size, 0);
}

// The same seed gives the same bytes on every platform, because the standard fixes this
// generator's sequence. A failure can therefore be repeated.
TBytes Random(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    TBytes bytes(size);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Words from a small vocabulary, in random order: what the system file and
// other text on a volume look like to the compressor.
TBytes Text(std::size_t size) {
    static const std::array<const char*, 12> words = {
        "BootMulti=1", "BootGUI=1",   "[Options]", "Logo=0", "WinDir=C:\\WINDOWS", "\r\n", ";",
        "xxxxxxxx",    "DoubleSpace", "Network=1", "the ",   "BootDelay=2"};
    std::mt19937 generator(7);
    TBytes bytes;
    while (bytes.size() < size) {
        const std::string word = words[generator() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // The last word usually runs over the wanted size, so the surplus is cut off and may leave
    // half a word.
    bytes.resize(size);
    return bytes;
}

// Boot sectors of a FAT volume, one after the other with a few fields
// changing: long runs of zeros between short structured stretches.
TBytes BootSectors(std::size_t size) {
    TBytes bytes(size, 0);
    // Fills whole sectors only, and a remainder stays zero. For 300000 bytes that is 585 sectors,
    // or 299520 bytes, followed by 480 zeros.
    for (std::size_t sector = 0; (sector + 1) * 512 <= size; ++sector) {
        char* at = bytes.data() + sector * 512;
        const unsigned char head[] = {0xEB, 0x3C, 0x90, 'M',  'S',  'W',  'I',  'N', '4',
                                      '.',  '1',  0x00, 0x02, 0x08, 0x20, 0x00, 0x02};
        std::memcpy(at, head, sizeof head);
        // Keeps the low eight bits, so the number repeats after 256 sectors.
        at[0x27] = static_cast<char>(sector); // the volume's serial number
        // Copies exactly eight characters, without the terminating zero.
        std::memcpy(at + 0x36, "FAT16   ", 8);
        std::memcpy(at + 0x1E0, "Invalid system disk", 19);
        at[510] = 0x55;
        at[511] = static_cast<char>(0xAA);
    }
    return bytes;
}

// A random stretch that comes back exactly 32768 bytes later: the farthest
// a distance may reach.
TBytes RepeatsAtTheWindow(std::size_t size) {
    TBytes bytes = Random(32768, 11);
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), bytes.end() - 32768, bytes.end() - 32768 + 4096);
        // The length so far is the seed, so the noise differs from round to round. In the first
        // round it is 32768 + 4096 = 36864.
        const TBytes noise = Random(32768 - 4096, static_cast<unsigned>(bytes.size()));
        bytes.insert(bytes.end(), noise.begin(), noise.end());
    }
    // Rounds add 32768 bytes, so the loop overshoots: for 200000 it stops at 229376, and the rest
    // is cut here.
    bytes.resize(size);
    return bytes;
}

// Most of a cluster of 2 MiB, mixed: some of each shape.
TBytes Mixed(std::size_t size) {
    TBytes bytes;
    // One round of the four parts is 900000 bytes. For 2 MiB, 2097152 bytes, it takes three
    // rounds, and the cut falls 297152 bytes into the third, inside its text.
    const std::array<TBytes, 4> parts = {Text(300000), Zeros(200000), BootSectors(300000),
                                         Random(100000, 3)};
    while (bytes.size() < size) {
        for (const TBytes& part : parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
    }
    bytes.resize(size);
    return bytes;
}

struct TShape {
    const char* Name;
    TBytes Data;
};

// Built once, on the first call, and shared by the tests, since the large shapes would be costly
// to make for every parameter. The 2 MiB shape has to stay last, because the timing test takes it
// with back().
const std::vector<TShape>& Shapes() {
    static const std::vector<TShape> shapes = {
        {"empty", {}},
        {"one byte", {'A'}},
        {"zeros 64 KiB", Zeros(65536)},
        {"text 64 KiB", Text(65536)},
        {"random 64 KiB", Random(65536, 1)},
        {"boot sectors 64 KiB", BootSectors(65536)},
        {"repeats at 32768", RepeatsAtTheWindow(200000)},
        {"mixed 2 MiB", Mixed(2 * 1024 * 1024)},
    };
    return shapes;
}

// ---- what zlib writes comes back -------------------------------------------

class InflateZlibOutput : public testing::TestWithParam<TDeflateSettings> {};

TEST_P(InflateZlibOutput, GivesBackTheOriginal) {
    for (const TShape& shape : Shapes()) {
        const TBytes compressed = Deflate(shape.Data, GetParam());
        // Prefilled with a value other than zero, so that a byte the decoder leaves unwritten
        // shows up even in the shapes made of zeros.
        TBytes out(shape.Data.size(), '\x5A');
        EXPECT_EQ(InflateInto(compressed, out, GetParam().Wrapper), std::nullopt) << shape.Name;
        EXPECT_TRUE(out == shape.Data) << shape.Name;
    }
}

// Two wrappers with four levels and four strategies each make 16 cases. Level 0 brings stored
// blocks and Z_FIXED brings fixed codes, while the other settings leave the kind of block to zlib.
std::vector<TDeflateSettings> AllSettings() {
    std::vector<TDeflateSettings> settings;
    for (TDeflateWrapper wrapper : {TDeflateWrapper::Raw, TDeflateWrapper::Zlib}) {
        for (int level : {0, 1, 6, 9}) {
            settings.push_back({wrapper, level, Z_DEFAULT_STRATEGY});
        }
        for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
            settings.push_back({wrapper, 6, strategy});
        }
    }
    return settings;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndStrategies, InflateZlibOutput, testing::ValuesIn(AllSettings()));

TEST(Inflate, ReadsWhatCompress2Writes) {
    const TBytes data = Text(100000);
    // Goes in as the room available and comes back as the length written, which is why the buffer
    // is resized after the call.
    uLongf size = compressBound(data.size());
    TBytes compressed(size);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), 9),
              Z_OK);
    compressed.resize(size);
    TBytes out(data.size());
    EXPECT_EQ(InflateInto(compressed, out, TDeflateWrapper::Zlib), std::nullopt);
    EXPECT_TRUE(out == data);
}

// qcow2 pads a compressed cluster to its sector: what follows the stream
// (and the zlib checksum) is not read.
TEST(Inflate, IgnoresBytesAfterTheStream) {
    const TBytes data = BootSectors(4096);
    for (TDeflateWrapper wrapper : {TDeflateWrapper::Raw, TDeflateWrapper::Zlib}) {
        // Both fillers are tried, so that neither zeros nor set bits after the end are taken for
        // more of the stream.
        for (char padding : {'\0', '\xFF'}) {
            TBytes compressed = Deflate(data, {wrapper, 6, Z_DEFAULT_STRATEGY});
            // 511 bytes is the most that padding to a 512-byte sector can add, for a stream that
            // ends one byte into its last sector.
            compressed.resize(compressed.size() + 511, padding);
            TBytes out(data.size());
            EXPECT_EQ(InflateInto(compressed, out, wrapper), std::nullopt);
            EXPECT_TRUE(out == data);
        }
    }
}

TEST(Inflate, ClusterOfTwoMebibytesTakesMilliseconds) {
    const TBytes& data = Shapes().back().Data;
    const TBytes compressed = Deflate(data, {TDeflateWrapper::Raw, 6, Z_DEFAULT_STRATEGY});
    TBytes out(data.size());
    // Started after the data is compressed and the output allocated, so the figure covers the
    // decoder alone.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(InflateInto(compressed, out, TDeflateWrapper::Raw), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    // Stores the figure in the test report, where it can be followed even while the test passes.
    RecordProperty("milliseconds", static_cast<int>(ms));
    // A loose bound that a debug or sanitizer build still meets; the optimised
    // figure is a few milliseconds.
    EXPECT_LT(ms, 2000);
}

// ---- damaged streams ----------------------------------------------------------

TEST(Inflate, RefusesEveryTruncation) {
    const TBytes data = Text(3000);
    // The rows cover a stored block, fixed codes, zlib's own choice of block, and a stream with a
    // checksum after it.
    for (const TDeflateSettings settings :
         {TDeflateSettings{TDeflateWrapper::Raw, 0, Z_DEFAULT_STRATEGY},
          TDeflateSettings{TDeflateWrapper::Raw, 6, Z_FIXED},
          TDeflateSettings{TDeflateWrapper::Raw, 6, Z_DEFAULT_STRATEGY},
          TDeflateSettings{TDeflateWrapper::Zlib, 6, Z_DEFAULT_STRATEGY}}) {
        const TBytes compressed = Deflate(data, settings);
        // Runs from no input at all to one byte short. Even the last byte matters: it holds the
        // end of the final code, the last stored byte, or part of the checksum.
        for (std::size_t cut = 0; cut < compressed.size(); ++cut) {
            // A copy of exactly the cut length, so that the address sanitizer
            // sees any read past it.
            const TBytes truncated(compressed.begin(), compressed.begin() + cut);
            TBytes out(data.size());
            EXPECT_NE(InflateInto(truncated, out, settings.Wrapper), std::nullopt)
                << "cut at " << cut << " of " << compressed.size();
        }
    }
}

TEST(Inflate, RefusesAWrongChecksum) {
    const TBytes data = Text(5000);
    const TBytes compressed = Deflate(data, {TDeflateWrapper::Zlib, 6, Z_DEFAULT_STRATEGY});
    // The checksum is the last four bytes of the stream. Damaging them one at a time shows that
    // all four are compared, and the data before them stays intact, so no other reason fits.
    for (std::size_t back = 1; back <= 4; ++back) {
        TBytes damaged = compressed;
        damaged[damaged.size() - back] ^= 0x01;
        TBytes out(data.size());
        EXPECT_EQ(InflateInto(damaged, out, TDeflateWrapper::Zlib), "its checksum is wrong");
    }
}

TEST(Inflate, RefusesAStreamLongerOrShorterThanTheBuffer) {
    const TBytes data = Text(1000);
    for (int level : {0, 6}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const TBytes compressed = Deflate(data, {TDeflateWrapper::Raw, level, strategy});
            // With 1000 bytes of data the sizes are 0, 999 and 1001: no room at all, one byte too
            // few and one too many.
            for (std::size_t size : {std::size_t{0}, data.size() - 1, data.size() + 1}) {
                TBytes out(size);
                const auto reason = InflateInto(compressed, out, TDeflateWrapper::Raw);
                ASSERT_NE(reason, std::nullopt) << size;
                // For 0 and 999 the stream holds more than the buffer takes, and for 1001 it holds
                // less. The reason has to say which.
                EXPECT_NE(reason->find(size < data.size() ? "more bytes" : "fewer bytes"),
                          std::string::npos)
                    << *reason;
            }
        }
    }
}

struct THeaderCase {
    const char* Name;
    // The first byte of the header; Flags is the second. Reason is a part of the expected message,
    // not the whole of it.
    unsigned char Method;
    unsigned char Flags;
    const char* Reason;
};

// A zlib header with its check bits made right, so that only the field
// under test is wrong.
unsigned char WithCheck(unsigned char method, unsigned char flags) {
    // The low five bits are the check bits, so whatever the caller passed there is dropped. The
    // dictionary bit, 0x20, survives.
    flags &= 0xE0;
    // The two bytes read as one number have to be a multiple of 31. For 0x78 and 0x80 that number
    // is 30848, which leaves 3, so 28 is added and the byte becomes 0x9C. The outer remainder
    // turns 31 into 0 when nothing needs adding. At most 30 is added, which fits in the five
    // cleared bits.
    return static_cast<unsigned char>(flags + (31 - (method << 8 | flags) % 31) % 31);
}

TEST(Inflate, RefusesABadZlibHeader) {
    const TBytes data = Text(500);
    const TBytes good = Deflate(data, {TDeflateWrapper::Zlib, 6, Z_DEFAULT_STRATEGY});
    // The first row writes its flags out because wrong check bits are the point: 0x789C is a
    // multiple of 31, so 0x789D is not. In the others WithCheck makes the sum right, so that the
    // decoder gets past it to the field being tested.
    const std::array<THeaderCase, 4> cases = {{
        {"check bits", 0x78, 0x9D, "header check"},
        {"method 7", 0x77, WithCheck(0x77, 0x80), "another method"},
        {"window 64 KiB", 0x88, WithCheck(0x88, 0x80), "window"},
        {"preset dictionary", 0x78, WithCheck(0x78, 0xA0), "dictionary"},
    }};
    for (const THeaderCase& test : cases) {
        // Everything after the two header bytes stays valid, so a refusal can only be due to them.
        TBytes damaged = good;
        damaged[0] = static_cast<char>(test.Method);
        damaged[1] = static_cast<char>(test.Flags);
        TBytes out(data.size());
        const auto reason = InflateInto(damaged, out, TDeflateWrapper::Zlib);
        ASSERT_NE(reason, std::nullopt) << test.Name;
        EXPECT_NE(reason->find(test.Reason), std::string::npos) << test.Name << ": " << *reason;
        TBytes zlibOut;
        EXPECT_FALSE(ZlibAccepts(damaged, data.size(), TDeflateWrapper::Zlib, zlibOut))
            << test.Name;
    }
    // Smaller windows than 32 KiB are read alike: the whole output is the window.
    TBytes smallWindow = good;
    // Still method 8, but with a window of 2^(2 + 8) = 1024 bytes. The data is 500 bytes long, so
    // no distance in it reaches farther than that.
    smallWindow[0] = 0x28;
    smallWindow[1] = static_cast<char>(WithCheck(0x28, static_cast<unsigned char>(good[1])));
    TBytes out(data.size());
    EXPECT_EQ(InflateInto(smallWindow, out, TDeflateWrapper::Zlib), std::nullopt);
}

// Unlike the patched header above, this is a real stream that zlib made with a dictionary. The
// decoder has no way to be given one, so it has to refuse and say why.
TEST(Inflate, RefusesADictionaryStream) {
    const TBytes data = Text(500);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
    const std::string dictionary = "BootGUI=1 [Options]";
    // Has to come before the first call of deflate, because the header written there already
    // announces the dictionary.
    ASSERT_EQ(deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())),
              Z_OK);
    TBytes compressed(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    TBytes out(data.size());
    const auto reason = InflateInto(compressed, out, TDeflateWrapper::Zlib);
    ASSERT_NE(reason, std::nullopt);
    EXPECT_NE(reason->find("dictionary"), std::string::npos) << *reason;
}

// ---- hand-built streams --------------------------------------------------------

// Writes bits least significant first, and Huffman codes most significant
// bit first, as the format packs them.
class TBitWriter {
public:
    // For plain numbers: header fields, counts and extra bits. Bits(2, 2) writes 0 and then 1,
    // while Code(2, 2) writes 1 and then 0.
    void Bits(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            Bit((value >> i) & 1);
        }
    }
    void Code(unsigned code, unsigned length) {
        // The test runs before the decrement, so the unsigned counter handles index 0 and then
        // stops, and a length of 0 writes nothing.
        for (unsigned i = length; i-- > 0;) {
            Bit((code >> i) & 1);
        }
    }
    // The unused high bits of the last byte are zero, because bytes start at zero and bits are
    // only ever added.
    TBytes Done() const { return Bytes; }

private:
    void Bit(unsigned bit) {
        // A new byte is started only when a bit needs it, so a stream of exactly eight bits takes
        // one byte.
        if (Used % 8 == 0) {
            Bytes.push_back(0);
        }
        // Bits fill a byte from the bottom. Bits(1, 1) followed by Bits(1, 2) sets 1, 1, 0 and
        // leaves the value 3.
        Bytes.back() = static_cast<char>(Bytes.back() | bit << (Used % 8));
        ++Used;
    }
    TBytes Bytes;
    // Counts the bits of the whole stream, not of the last byte.
    unsigned Used = 0;
};

// The fixed code's codes, straight from the format's table of them.
void FixedLiteral(TBitWriter& out, unsigned symbol) {
    // The ranges differ in code length as well as in starting code. 'a' is 97, so it becomes 0x30
    // + 97 = 0x91 in eight bits, and the end of the block, 256, becomes seven zero bits. Symbols
    // 286 and 287 have codes too although they stand for no length, which lets a test write them.
    if (symbol < 144) {
        out.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        out.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        out.Code(symbol - 256, 7);
    } else {
        out.Code(0xC0 + symbol - 280, 8);
    }
}

struct TFixedCase {
    const char* Name;
    unsigned Literals;       // 'a's written first
    unsigned LengthSymbol;   // then one copy of this length symbol...
    unsigned DistanceSymbol; // ...and this distance symbol, no extra bits
    // In the refused rows this is the size the copy would have led to, so that the size is not
    // what gets the stream refused.
    std::size_t Size;        // the output expected
    const char* Reason;      // nullptr: valid
};

TEST(Inflate, FixedBlockCopiesAndTheirLimits) {
    // Length symbols 257 and 258 copy 3 and 4 bytes; distance symbols 0 and 3 reach back 1 and 4.
    // The first row turns one 'a' into 1 + 3 = 4 by reading bytes the same copy has just written.
    // The fourth row has three bytes and reaches back four, one too far. The last two use symbols
    // that have a code but no meaning.
    const std::array<TFixedCase, 6> cases = {{
        {"distance 1 after one byte", 1, 257, 0, 4, nullptr},
        {"distance 4 after four bytes", 4, 258, 3, 8, nullptr},
        {"distance 1 at the start", 0, 257, 0, 3, "before the start"},
        {"distance 4 after three bytes", 3, 257, 3, 6, "before the start"},
        {"length symbol 286", 1, 286, 0, 4, "invalid code"},
        {"distance symbol 30", 1, 257, 30, 4, "invalid code"},
    }};
    for (const TFixedCase& test : cases) {
        TBitWriter writer;
        writer.Bits(1, 1); // final
        writer.Bits(1, 2); // fixed codes
        for (unsigned i = 0; i < test.Literals; ++i) {
            FixedLiteral(writer, 'a');
        }
        FixedLiteral(writer, test.LengthSymbol);
        // Distances in a fixed block are five-bit codes equal to the symbol, but written highest
        // bit first, hence Code and not Bits.
        writer.Code(test.DistanceSymbol, 5);
        FixedLiteral(writer, 256);
        const TBytes stream = writer.Done();

        TBytes out(test.Size);
        const auto reason = InflateInto(stream, out, TDeflateWrapper::Raw);
        TBytes zlibOut;
        // Holds the table itself against zlib, so a row with a wrong expectation fails here,
        // whatever the decoder says.
        EXPECT_EQ(ZlibAccepts(stream, test.Size, TDeflateWrapper::Raw, zlibOut),
                  test.Reason == nullptr)
            << test.Name;
        if (test.Reason == nullptr) {
            EXPECT_EQ(reason, std::nullopt) << test.Name;
            EXPECT_TRUE(out == TBytes(test.Size, 'a')) << test.Name;
        } else {
            ASSERT_NE(reason, std::nullopt) << test.Name;
            EXPECT_NE(reason->find(test.Reason), std::string::npos) << test.Name << ": " << *reason;
        }
    }
}

TEST(Inflate, RefusesReservedBlockTypeAndBadStoredLength) {
    // In the first byte the lowest bit marks the final block and the next two give its type, so
    // 0x07 is type 3 and 0x01 a stored block. A stored block then has its length, 2, and the
    // complement of it, 0xFFFD, both low byte first. The last row spoils the high byte of the
    // complement.
    const std::array<std::pair<TBytes, const char*>, 3> cases = {{
        {{'\x07', 0, 0, 0, 0}, "reserved"},
        {{'\x01', '\x02', 0, '\xFD', '\xFF', 'a', 'b'}, nullptr},
        {{'\x01', '\x02', 0, '\xFD', '\xFE', 'a', 'b'}, "complement"},
    }};
    for (const auto& [stream, expected] : cases) {
        TBytes out(2);
        const auto reason = InflateInto(stream, out, TDeflateWrapper::Raw);
        TBytes zlibOut;
        EXPECT_EQ(ZlibAccepts(stream, 2, TDeflateWrapper::Raw, zlibOut), expected == nullptr);
        if (expected == nullptr) {
            EXPECT_EQ(reason, std::nullopt);
            EXPECT_TRUE(out == (TBytes{'a', 'b'}));
        } else {
            ASSERT_NE(reason, std::nullopt);
            EXPECT_NE(reason->find(expected), std::string::npos) << *reason;
        }
    }
}

// A dynamic block's header in a fixed shape: a code-length code with
// symbols 0..12 in four bits and 13..18 in five (a complete code), then the
// given code-length symbols with their extra bits.
struct TLengthStep {
    // 0 to 15 is a code length itself. 16 repeats the previous length 3 to 6 times, 17 gives 3 to
    // 10 zeros and 18 gives 11 to 138.
    unsigned Symbol;
    // Added to the smallest count of the repeat, so {18, 127} means 138 zeros. It is ignored for
    // symbols below 16.
    unsigned Extra = 0;
};

void CodeLengthSymbol(TBitWriter& out, TLengthStep step) {
    // Thirteen codes of four bits take 13/16 of the code space and six of five bits take the other
    // 3/16, so the code is complete. The five-bit codes start at (12 + 1) * 2 = 26 and end at 31.
    // This holds only with kCompleteCodeLengthCode in the header.
    if (step.Symbol <= 12) {
        out.Code(step.Symbol, 4);
    } else {
        out.Code(26 + step.Symbol - 13, 5);
    }
    if (step.Symbol == 16) {
        out.Bits(step.Extra, 2);
    } else if (step.Symbol == 17) {
        out.Bits(step.Extra, 3);
    } else if (step.Symbol == 18) {
        out.Bits(step.Extra, 7);
    }
}

void DynamicHeader(TBitWriter& out, unsigned literals, unsigned distances,
                   const std::vector<unsigned>& codeLengthLengthsInOrder,
                   const std::vector<TLengthStep>& steps) {
    out.Bits(1, 1); // final
    out.Bits(2, 2); // dynamic codes
    // The counts are stored less their minimum, so a caller must pass at least 257, 1 and 4 or the
    // subtraction wraps. Counts that are too high still fit: 287 is stored as 30, and so are 31
    // distances.
    out.Bits(literals - 257, 5);
    out.Bits(distances - 1, 5);
    out.Bits(static_cast<unsigned>(codeLengthLengthsInOrder.size()) - 4, 4);
    for (unsigned length : codeLengthLengthsInOrder) {
        out.Bits(length, 3);
    }
    for (TLengthStep step : steps) {
        CodeLengthSymbol(out, step);
    }
}

// The code-length code above, given in the stream's order 16, 17, 18, 0, 8, 7, ...
const std::vector<unsigned> kCompleteCodeLengthCode = {5, 5, 5, 4, 4, 4, 4, 4, 4, 4,
                                                       4, 4, 4, 4, 5, 4, 5, 4, 5};

// Steps giving `count` lengths of `length`, plain.
std::vector<TLengthStep> Repeat(unsigned length, unsigned count) {
    // Writes every length out with its own symbol and never uses 16, 17 or 18, so `length` must be
    // at most 15.
    return std::vector<TLengthStep>(count, TLengthStep{length});
}

std::vector<TLengthStep> Join(std::vector<std::vector<TLengthStep>> parts) {
    std::vector<TLengthStep> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct TDynamicCase {
    const char* Name;
    unsigned Literals;
    unsigned Distances;
    // Its entries go into the header in the stream's order. If it differs from the complete code,
    // Steps must be empty, because CodeLengthSymbol knows only that one.
    std::vector<unsigned> CodeLengthCode;
    std::vector<TLengthStep> Steps;
    const char* Reason; // nullptr: a valid header, here of a block that only ends
};

// Codes where only the end-of-block symbol matters: 256 gets length 1, so
// its code is a single 0 bit, the only symbol the block then holds.
TEST(Inflate, DynamicHeadersAndTheirLimits) {
    // The lengths should add up to literals plus distances, unless that is the fault. In the third
    // row 138 + 118 zeros reach symbol 256, and three more cover literal 257 and both distances:
    // 256 + 1 + 3 = 260. "Repeat past the count" has 256 + 11 = 267 lengths where 258 are due. Two
    // one-bit codes fill a code, so four are too many, and three two-bit codes leave a quarter
    // unused. A lone one-bit code is incomplete as well, but the first row shows that it is
    // accepted.
    const std::vector<TDynamicCase> cases = {
        {"one-bit end code, one-bit distance code", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), Repeat(1, 1), Repeat(1, 1)}), nullptr},
        {"no distance code at all", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), Repeat(1, 1), Repeat(0, 1)}), nullptr},
        {"zeros by repeats, one crossing into the distances", 258, 2, kCompleteCodeLengthCode,
         Join({{{18, 127}, {18, 107}}, Repeat(1, 1), {{17, 0}}}), nullptr},
        {"code-length code over-subscribed",
         257,
         1,
         std::vector<unsigned>(19, 1),
         {},
         "more codes than fit"},
        {"code-length code incomplete",
         257,
         1,
         {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
         {},
         "incomplete"},
        {"literal code over-subscribed", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(1, 3), Repeat(0, 253), Repeat(1, 1), Repeat(1, 1)}), "more codes than fit"},
        {"literal code incomplete", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(2, 2), Repeat(0, 254), Repeat(2, 1), Repeat(1, 1)}), "incomplete"},
        {"distance code incomplete", 257, 2, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), Repeat(1, 1), Repeat(2, 2)}), "incomplete"},
        {"no end-of-block code", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(1, 2), Repeat(0, 255), Repeat(1, 1)}), "end-of-block"},
        {"repeat before any length", 257, 1, kCompleteCodeLengthCode,
         Join({{{16, 0}}, Repeat(0, 253), Repeat(1, 1), Repeat(1, 1)}), "before any"},
        {"repeat past the count", 257, 1, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), {{18, 0}}}), "past their count"},
        {"287 literal codes", 287, 1, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), Repeat(1, 1), Repeat(0, 30), Repeat(1, 1)}), "too many"},
        {"31 distance codes", 257, 31, kCompleteCodeLengthCode,
         Join({Repeat(0, 256), Repeat(1, 1), Repeat(1, 1), Repeat(0, 30)}), "too many"},
    };
    for (const TDynamicCase& test : cases) {
        TBitWriter writer;
        DynamicHeader(writer, test.Literals, test.Distances, test.CodeLengthCode, test.Steps);
        writer.Code(0, 1); // the end of the block, if its code is the single one-bit one
        const TBytes stream = writer.Done();

        // Empty, because a block that only ends gives no bytes. zlib is asked for size 0 below to
        // match.
        TBytes out;
        const auto reason = InflateInto(stream, out, TDeflateWrapper::Raw);
        TBytes zlibOut;
        EXPECT_EQ(ZlibAccepts(stream, 0, TDeflateWrapper::Raw, zlibOut), test.Reason == nullptr)
            << test.Name;
        if (test.Reason == nullptr) {
            EXPECT_EQ(reason, std::nullopt) << test.Name;
        } else {
            // Ends the test before the reason is dereferenced, should the decoder accept a stream
            // it has to refuse.
            ASSERT_NE(reason, std::nullopt) << test.Name;
            EXPECT_NE(reason->find(test.Reason), std::string::npos) << test.Name << ": " << *reason;
        }
    }
}

} // namespace
} // namespace quorbin
