/*
 * Builds the JSON string literal in one pass over the bytes, escaping just what JSON forbids
 * inside quotes.
 */
#include "json_text.h"

#include <cstdio>

namespace quorbin {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c; // UTF-8 passes as it is
        }
    }
    out += '"';
    return out;
}

} // namespace quorbin
