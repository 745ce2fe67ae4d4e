// Texts between the program's own UTF-8 strings and the wide strings of the
// Windows API.
#pragma once

#include <string>
#include <string_view>

namespace quorbin {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

} // namespace quorbin
