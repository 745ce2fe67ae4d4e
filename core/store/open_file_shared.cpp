// What the open file means by "the file ends before the bytes asked for",
// the same on every platform.
#include "open_file.h"

#include <string>

namespace quorbin {

namespace {

class TOpenFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorbin.file"; }
    std::string message(int) const override { return "the file ends before the bytes asked for"; }
};

} // namespace

std::error_code PastEndOfFile() {
    static const TOpenFileCategory category;
    return {1, category};
}

} // namespace quorbin
