// What the VMDK engine must keep on any bytes taken for a VMDK and its
// extent files: shared by the fuzz target and by the test that replays its
// corpus.
#pragma once

#include <string>
#include <string_view>

namespace quorbin::fuzz {

// The input is the image (a monolithicSparse file, or a descriptor file),
// then, after each line "--extent--", one extent file the descriptor may
// name as "e1", "e2"... Opens it, reads it, writes a few ranges into it and
// opens it again. Returns an empty text when every property holds,
// otherwise what went wrong: a refused image is not written, reading
// writes nothing, no file's first sector (a sparse extent's header) is
// written, what a write reports done reads back, then and after the
// next open.
std::string VmdkDiskProblem(std::string_view input);

} // namespace quorbin::fuzz
