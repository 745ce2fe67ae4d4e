// The descriptor read line by line: blank lines and comments skipped,
// "key=value" lines kept by key, extent lines by their access word. What
// the disk needs (version, CID, createType, an extent) must be there;
// anything else unknown is let be, as other tools add keys of their own.
#include "vmdk_descriptor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace quorbin {

namespace {

// Turns a VMDK's text descriptor into a TVmdkDescriptor, or into a message that says what is wrong
// and, for a bad line, mostly which one. ParseVmdkDescriptor makes one pass over the lines: a line
// that starts with an access word goes to ParseExtent, and the others are split at their equals
// sign. The helpers hand around views into the caller's text, and strings are copied out when a
// value is stored. The first problem ends the parse, while missing settings are looked for after
// the last line, since settings may come in any order.
constexpr std::string_view kBlanks = " \t\r";

// The result is a view into the same buffer, which the arithmetic for CidAt relies on. Text of
// blanks alone gives an empty view that no longer points into it. As '\r' counts as a blank, lines
// ending in CRLF parse like the others.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// A value without its quotes, when it has them both.
std::string_view Unquoted(std::string_view value) {
    // The size test keeps a lone quote, which is both front and back, from making size() - 2 wrap
    // around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

template <typename T> std::optional<T> Number(std::string_view text, int base) {
    T value{};
    if (text.empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must take up the whole text: "12x" stops early and is refused, as is "0x12" in
    // base 16, where the digits end at the x. A value too large for T comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct TWord {
    std::string_view Word;
    TVmdkExtentAccess Access;
};
constexpr std::array<TWord, 3> kAccessWords{{{"RW", TVmdkExtentAccess::ReadWrite},
                                             {"RDONLY", TVmdkExtentAccess::ReadOnly},
                                             {"NOACCESS", TVmdkExtentAccess::NoAccess}}};
struct TTypeWord {
    std::string_view Word;
    TVmdkExtentType Type;
};
constexpr std::array<TTypeWord, 4> kTypeWords{{{"FLAT", TVmdkExtentType::Flat},
                                               {"VMFS", TVmdkExtentType::Flat},
                                               {"SPARSE", TVmdkExtentType::Sparse},
                                               {"ZERO", TVmdkExtentType::Zero}}};

// Sparse extents of ESXi that QEMU opens and this program does not read.
constexpr std::array<std::string_view, 2> kUnreadTypeWords{"VMFSSPARSE", "SESPARSE"};

std::optional<TVmdkExtentAccess> AccessOf(std::string_view word) {
    for (const TWord& known : kAccessWords)
        if (known.Word == word)
            return known.Access;
    return std::nullopt;
}

// The next word of `rest` (up to a blank), taken off it.
std::string_view NextWord(std::string_view& rest) {
    rest = Trimmed(rest);
    // The last word has no blank behind it, so npos is cut down to the length. With nothing left,
    // the word is empty, and the callers' own checks refuse it.
    const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest = rest.substr(end);
    return word;
}

// `ACCESS SECTORS TYPE "FILE" [START]`, or what is wrong with it.
std::variant<TVmdkExtentLine, std::string> ParseExtent(std::string_view line,
                                                       const std::string& where) {
    TVmdkExtentLine extent;
    std::string_view rest = line;
    // Dereferenced unchecked: the caller must pass a line whose first word is a known access word,
    // as ParseVmdkDescriptor has made sure.
    extent.Access = *AccessOf(NextWord(rest));
    const std::string_view sectors = NextWord(rest);
    const auto count = Number<std::uint64_t>(sectors, 10);
    if (!count)
        return where + " gives the extent's size as '" + std::string(sectors) +
               "', not a number of sectors";
    extent.Sectors = *count;
    const std::string_view type = NextWord(rest);
    bool known = false;
    for (const TTypeWord& word : kTypeWords)
        if (word.Word == type) {
            extent.Type = word.Type;
            known = true;
        }
    const std::string unread = where + " has an extent of type '" + std::string(type) +
                               "', which this program does not read";
    // These types do not fail the parse. The line is read on as a sparse extent, file name
    // included, and carries its refusal in Unread; a type in neither list fails the whole
    // descriptor.
    if (!known && std::find(kUnreadTypeWords.begin(), kUnreadTypeWords.end(), type) !=
                      kUnreadTypeWords.end()) {
        extent.Type = TVmdkExtentType::Sparse;
        extent.Unread = unread;
        known = true;
    }
    if (!known)
        return unread;
    rest = Trimmed(rest);
    if (extent.Type == TVmdkExtentType::Zero)
        return rest.empty() ? std::variant<TVmdkExtentLine, std::string>(extent)
                            : where + " names a file for a ZERO extent";
    if (rest.empty() || rest.front() != '"')
        return where + " does not name its extent's file in quotes";
    // Searched from 1 to pass over the opening quote. The name runs to the next quote, so it may
    // hold blanks, which NextWord would have split.
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos)
        return where + " does not close the quotes of its extent's file";
    extent.FileName = std::string(rest.substr(1, close - 1));
    rest = Trimmed(rest.substr(close + 1));
    // The start may be left out and is then 0: `RW 2048 FLAT "a.vmdk" 128` gives 128. A number
    // after a sparse extent's file is not taken here, so the check for leftovers refuses it.
    if (extent.Type == TVmdkExtentType::Flat && !rest.empty()) {
        const auto start = Number<std::uint64_t>(NextWord(rest), 10);
        if (!start)
            return where + " gives its flat extent's start as no number of sectors";
        extent.Start = *start;
    }
    if (!Trimmed(rest).empty())
        return where + " has '" + std::string(Trimmed(rest)) + "' after its extent's file";
    return extent;
}

} // namespace

bool IsPlainVmdkFileName(std::string_view name) {
    // The length 4 is given because the set itself contains a NUL, at which a plain literal would
    // end.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string VmdkCidText(std::uint32_t cid, std::size_t digits) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text(digits, '0');
    // Filled from the last digit backwards: 0x1a2b in 8 digits is "00001a2b", and in 2 digits
    // "2b", the high digits being dropped. Passing CidDigits keeps the text's length when a CID is
    // overwritten.
    for (std::size_t i = digits; i-- > 0; cid >>= 4)
        text[i] = kHex[cid & 0xF];
    return text;
}

std::variant<TVmdkDescriptor, std::string> ParseVmdkDescriptor(std::string_view text) {
    // Cut before the size is checked, so that the NUL padding does not count towards the limit.
    text = text.substr(0, text.find('\0'));
    if (text.size() > kMaxVmdkDescriptorBytes)
        return "its descriptor is longer than " + std::to_string(kMaxVmdkDescriptorBytes) +
               " bytes";
    TVmdkDescriptor descriptor;
    bool haveVersion = false;
    bool haveCid = false;
    bool haveType = false;
    std::size_t at = 0;
    for (std::size_t number = 1; at < text.size(); ++number) {
        const std::size_t end = text.find('\n', at);
        const std::string where = "line " + std::to_string(number) + " of its descriptor";
        // The last line needs its newline too, even a comment, so text cut off in mid-line is not
        // taken for a whole descriptor.
        if (end == std::string_view::npos)
            return where + " has no end";
        if (end - at > kMaxVmdkDescriptorLine)
            return where + " is longer than " + std::to_string(kMaxVmdkDescriptorLine) + " bytes";
        const std::size_t lineAt = at;
        const std::string_view raw = text.substr(at, end - at);
        at = end + 1;
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line.front() == '#')
            continue;
        // Tested before the equals sign is looked for, since an extent's file name may contain
        // one.
        if (AccessOf(line.substr(0, line.find_first_of(kBlanks)))) {
            if (descriptor.Extents.size() == kMaxVmdkExtents)
                return "its descriptor has more than " + std::to_string(kMaxVmdkExtents) +
                       " extents";
            auto extent = ParseExtent(line, where);
            if (std::string* problem = std::get_if<std::string>(&extent))
                return std::move(*problem);
            descriptor.Extents.push_back(std::move(std::get<TVmdkExtentLine>(extent)));
            continue;
        }
        // The first equals sign splits the line; later ones stay in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return where + " is neither a setting nor an extent";
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (key == "version") {
            const auto version = Number<std::uint32_t>(value, 10);
            if (!version || *version < 1 || *version > 3)
                return "its descriptor's version '" + std::string(value) + "' is not 1, 2 or 3";
            descriptor.Version = *version;
            haveVersion = true;
        } else if (key == "CID" || key == "parentCID") {
            // The length is checked separately because leading zeros would let a longer text
            // parse: "000000001" is nine digits but the value 1.
            const auto cid = value.size() <= 8 ? Number<std::uint32_t>(value, 16) : std::nullopt;
            if (!cid)
                return where + " gives its " + std::string(key) + " as '" + std::string(value) +
                       "', not up to eight hex digits";
            if (key == "CID") {
                descriptor.Cid = *cid;
                // Measured from `raw`, not the trimmed `line`, so that leading blanks count. For
                // "CID=fffffffe" at byte 32 this is 32 + 4 = 36. The value is not empty here, as
                // Number refused that, so its pointer does lie in the text. A repeated CID
                // replaces value, place and length together.
                descriptor.CidAt = lineAt + static_cast<std::size_t>(value.data() - raw.data());
                descriptor.CidDigits = value.size();
                haveCid = true;
            } else {
                descriptor.ParentCid = *cid;
            }
        } else if (key == "createType") {
            descriptor.CreateType = std::string(Unquoted(value));
            haveType = true;
        } else if (key == "parentFileNameHint") {
            descriptor.ParentFileNameHint = std::string(Unquoted(value));
        } else if (key.starts_with("ddb.")) {
            // Appended with the full key, in file order and with repeats kept, unlike the settings
            // above, where the last one wins.
            descriptor.Ddb.emplace_back(std::string(key), std::string(Unquoted(value)));
        }
        // Other keys (encoding, isNativeSnapshot...) change nothing here.
    }
    // A parent's CID and name are not demanded: without them ParentCid stays kVmdkNoParentCid and
    // the hint stays empty.
    if (!haveVersion)
        return std::string("its descriptor gives no version");
    if (!haveCid)
        return std::string("its descriptor gives no CID");
    if (!haveType)
        return std::string("its descriptor gives no createType");
    if (descriptor.Extents.empty())
        return std::string("its descriptor names no extent");
    return descriptor;
}

} // namespace quorbin
