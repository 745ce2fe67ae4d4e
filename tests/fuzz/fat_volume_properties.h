// What the FAT volume layer must keep on any bytes taken for a disk: shared
// by the fuzz target and by the test that replays its corpus.
#pragma once

#include <string>
#include <string_view>

namespace quorbin::fuzz {

// Opens the bytes as a FAT volume, reads, replaces, sets attributes,
// removes and cleans up the store's files in it. Returns an empty text when
// every property holds, otherwise what went wrong: nothing is read or
// written outside the volume, reading writes nothing, a refused volume is
// not written, what a save reports done reads back as saved, and the rest
// of the tree is kept (the rule is in fat_volume_properties.cpp).
std::string FatVolumeProblem(std::string_view image);

} // namespace quorbin::fuzz
