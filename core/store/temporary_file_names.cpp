/*
 * Makes and recognizes the names of temporary files and clears leftovers out of a folder. Maker
 * and test share the same constants, so a sweep finds what a save named; whether a file is still
 * in use is left to RemoveUnownedTemporaryFile.
 */
#include "temporary_file_names.h"

#include "ascii_case.h"
#include "file_services.h"

#include <cstdio>
#include <string_view>

namespace quorbin {

namespace {

constexpr std::string_view kTemporaryPrefix = "~QB";
constexpr std::string_view kTemporarySuffix = ".TMP";
constexpr int kTemporaryDigits = 5;

bool IsHexDigit(char c) {
    c = UpperAscii(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string NewTemporaryFileName(std::mt19937& random) {
    char digits[kTemporaryDigits + 1];
    // The mask keeps 20 bits, exactly five hex digits: 0x2A becomes "0002A".
    std::snprintf(digits, sizeof digits, "%05X", static_cast<unsigned>(random() & 0xFFFFFu));
    return std::string(kTemporaryPrefix) + digits + std::string(kTemporarySuffix);
}

// Letter case is ignored, so "~qb0002a.tmp" matches. The Windows lock file "~QBLOCK.TMP" has 11
// characters, not 12, and is passed over.
bool IsTemporaryFileName(std::string_view name) {
    const std::size_t length = kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size();
    if (name.size() != length)
        return false;
    for (std::size_t i = 0; i < kTemporaryPrefix.size(); ++i)
        if (UpperAscii(name[i]) != kTemporaryPrefix[i])
            return false;
    for (std::size_t i = 0; i < kTemporaryDigits; ++i)
        if (!IsHexDigit(name[kTemporaryPrefix.size() + i]))
            return false;
    std::string_view suffix = name.substr(kTemporaryPrefix.size() + kTemporaryDigits);
    for (std::size_t i = 0; i < kTemporarySuffix.size(); ++i)
        if (UpperAscii(suffix[i]) != kTemporarySuffix[i])
            return false;
    return true;
}

void RemoveTemporaryFiles(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Kept apart from `error`, so that one unreadable entry does not end the loop.
        std::error_code entryError;
        // is_regular_file follows links, hence the second test.
        if (IsTemporaryFileName(entry->path().filename().string()) &&
            entry->is_regular_file(entryError) && !entry->is_symlink(entryError))
            RemoveUnownedTemporaryFile(entry->path());
    }
    // A leftover that cannot be listed or removed only takes up room; the
    // save goes on without it.
}

} // namespace quorbin
