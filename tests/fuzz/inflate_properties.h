// The DEFLATE decoder checked against zlib on any bytes: shared by the
// inflate fuzz target and by the regression test that replays its corpus.
#pragma once

#include <string>
#include <string_view>

namespace quorbin::fuzz {

// The first byte chooses the wrapper (bit 0: zlib) and the size of the
// output asked for (bits 1-2: 0 and 1, exactly what zlib's decoder gives;
// 2, a byte fewer; 3, a byte more); the rest is the compressed stream.
// Returns an empty text when the decoder and zlib agree on whether the
// stream gives exactly that many bytes, and on the bytes; otherwise how
// they differ.
std::string InflateAgreesWithZlibProblem(std::string_view input);

} // namespace quorbin::fuzz
