// Standard output and standard error as C++ streams, made on first use.
// Including <iostream> would set up the standard streams and their locale
// at every start of the program; the window never writes to them.
#pragma once

#include <ostream>

namespace quorbin {

std::ostream& StandardOutput();
std::ostream& StandardError();

} // namespace quorbin
