// A DEFLATE decoder of our own, for the compressed clusters of a qcow2 image
// and the grains of a streamOptimized VMDK. The container engines build on
// Linux, for Windows and for the browser alike, and one decoder serves them
// all; no outside compression library is linked into the program.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace quorbin {

// Raw DEFLATE alone (qcow2), or the zlib wrapper around it (VMDK grains).
enum class TDeflateWrapper { Raw, Zlib };

// Decodes `in` into exactly out.size() bytes. Returns std::nullopt when it did;
// otherwise a short reason ("the compressed data ends too soon", "... is damaged: a distance
// reaches before the start", "its checksum is wrong"), which callers put after the cluster's
// or grain's place. A stream that would give more than out.size() bytes is damaged.
// Bytes after the final block (and, for Zlib, after the Adler-32) are ignored: qcow2 pads
// the compressed data to a sector.
std::optional<std::string> Inflate(std::span<const char> in, std::span<char> out,
                                   TDeflateWrapper wrapper);

} // namespace quorbin
