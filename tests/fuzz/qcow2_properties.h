// What the qcow2 engine must keep on any bytes taken for an image file:
// shared by the fuzz target and by the test that replays its corpus.
#pragma once

#include <string>
#include <string_view>

namespace quorbin::fuzz {

// Opens the bytes as a qcow2 image (with no backing file to be had), reads
// a sample of its disk, writes three patterns into it, and opens the
// result again. Returns an empty text when every property holds, otherwise
// what went wrong: a refused image, the open and the reads write nothing;
// a write that succeeds reads back, at once and after the new open; every
// other byte of the sample reads as before (those of a write that failed,
// old or new); an image written through opens again.
std::string Qcow2Problem(std::string_view file);

} // namespace quorbin::fuzz
