/*
 * Runs one compressed stream through zlib and through this program's own decoder and words the
 * first disagreement. zlib goes first with ample room to find how many bytes the stream gives;
 * that length, or one byte off it, is then asked of both. Acceptance is compared before content,
 * since the bytes count only when both accept.
 */
#include "inflate_properties.h"

#include "inflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace quorbin::fuzz {
namespace {

// No cluster or grain is larger; a stream that goes on past it is cut here.
constexpr std::size_t kLargestOutput = 1u << 20;

struct TZlibResult {
    bool Accepted = false; // ended, with exactly the room given filled
    std::size_t Written = 0;
};

TZlibResult ZlibInflate(std::string_view in, std::vector<char>& out, std::size_t size,
                        bool zlibWrapper) {
    // zlib refuses a null output pointer even when no room is asked for.
    out.assign(size + 1, 0);
    // Zeroed fields make zlib use its default allocator, which inflateInit2 reads from here.
    z_stream stream{};
    // Negative window bits select raw DEFLATE; 15 expects zlib's header and checksum.
    if (inflateInit2(&stream, zlibWrapper ? 15 : -15) != Z_OK) {
        return {};
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    // With Z_FINISH, a stream cut short or lacking room does not return Z_STREAM_END.
    const int result = inflate(&stream, Z_FINISH);
    TZlibResult verdict{result == Z_STREAM_END && stream.avail_out == 0, stream.total_out};
    inflateEnd(&stream);
    out.resize(size);
    return verdict;
}

} // namespace

std::string InflateAgreesWithZlibProblem(std::string_view input) {
    if (input.empty()) {
        return "";
    }
    // For example 0x05 gives the zlib wrapper and size mode 2, a byte fewer.
    const auto choice = static_cast<unsigned char>(input[0]);
    const bool zlibWrapper = (choice & 1) != 0;
    const unsigned sizeMode = (choice >> 1) & 3;
    const std::string_view stream = input.substr(1);

    std::vector<char> expected;
    const std::size_t natural = ZlibInflate(stream, expected, kLargestOutput, zlibWrapper).Written;
    std::size_t size = natural;
    if (sizeMode == 2 && size > 0) {
        --size;
    } else if (sizeMode == 3 && size < kLargestOutput) {
        ++size;
    }
    const TZlibResult zlib = ZlibInflate(stream, expected, size, zlibWrapper);

    // The filler exposes bytes reported as given but never stored.
    std::vector<char> ours(size, '\x5A');
    const auto reason =
        Inflate(stream, ours, zlibWrapper ? TDeflateWrapper::Zlib : TDeflateWrapper::Raw);
    if (zlib.Accepted && reason) {
        return "zlib reads the stream into " + std::to_string(size) +
               " bytes, ours refuses: " + *reason;
    }
    if (!zlib.Accepted && !reason) {
        return "ours reads the stream into " + std::to_string(size) + " bytes, which zlib refuses";
    }
    if (zlib.Accepted && ours != expected) {
        const auto differ = std::mismatch(ours.begin(), ours.end(), expected.begin());
        return "the bytes differ from zlib's at " + std::to_string(differ.first - ours.begin());
    }
    return "";
}

} // namespace quorbin::fuzz
