// A small writer of JSON text, for what the engine tells the page: the
// window tables, the drawings, the partition listing. The page reads it
// with JSON.parse, never with eval.
#pragma once

#include <string>
#include <string_view>

namespace quorbin {

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

} // namespace quorbin
