// What a save must keep, checked on any bytes: shared by the profile fuzz
// target and by the regression test that replays its corpus.
#pragma once

#include <string>
#include <string_view>

namespace quorbin::fuzz {

// Treats the first bytes of the input as the eleven values to save and the
// rest as the system file. Returns an empty text when every property holds,
// otherwise what went wrong.
std::string ProfileSaveProblem(std::string_view input);

// Compares the integer rule with a second, deliberately plain reading.
std::string IntegerRuleProblem(std::string_view input);

} // namespace quorbin::fuzz
