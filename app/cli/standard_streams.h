// Standard output and standard error as C++ streams, made on first use.
// Including <iostream> would set up the standard streams and their locale
// at every start of the program; the window never writes to them.
#pragma once

#include <ostream>
#include <string>

namespace quorbin {

std::ostream& StandardOutput();
std::ostream& StandardError();

// Pushes out what standard output still holds. Empty when everything written
// to it got there; otherwise the system's reason ("No space left on device").
std::string StandardOutputFailure();

} // namespace quorbin
