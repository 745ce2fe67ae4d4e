// The bash completion of quorbin's command line, made from the key tables so
// that it offers exactly the keys and values that --set takes.
#pragma once

#include <string>

namespace quorbin {

std::string BashCompletionScript();

} // namespace quorbin
