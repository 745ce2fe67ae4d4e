#include "profile_properties.h"

#include "boot_options.h"
#include "profile.h"
#include "text_to_integer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace quorbin::fuzz {

namespace {

constexpr std::size_t kFlagBytes = 2;
constexpr std::size_t kIntegerBytes = 4;
constexpr std::size_t kRecordBytes = kFlagBytes + 3 * kIntegerBytes;

TBootOptions RecordFrom(std::string_view bytes) {
    unsigned char raw[kRecordBytes] = {};
    std::memcpy(raw, bytes.data(), std::min(bytes.size(), kRecordBytes));
    TBootOptions options;
    unsigned flagBits = raw[0] | (raw[1] << 8);
    std::size_t integerAt = kFlagBytes;
    for (const TBootKey& key : kBootKeyTable) {
        if (IsFlag(key)) {
            SetFromInteger(options, key, static_cast<std::int32_t>(flagBits & 1));
            flagBits >>= 1;
        } else {
            std::int32_t value;
            std::memcpy(&value, raw + integerAt, sizeof value);
            integerAt += kIntegerBytes;
            SetFromInteger(options, key, value);
        }
    }
    return options;
}

// A second reading of the file, written apart from the profile editor and as
// plainly as possible: a line, and whether it is one of the key lines of the
// first [Options] section that a save may change.
struct TPlainLine {
    std::string_view Content;
    std::string_view Break;
    bool SaveMayChange = false;
};

// Space, tab, vertical tab, form feed and Ctrl-Z, as for the Windows reader.
constexpr std::string_view kBlanks = " \t\v\f\x1a";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view WithoutMark(std::string_view text) {
    return text.starts_with(kUtf8Mark) ? text.substr(kUtf8Mark.size()) : text;
}

std::string_view Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A name ends at its first NUL, as for the Windows reader.
std::string_view NameIn(std::string_view text) {
    std::string_view name = Trim(text);
    return name.substr(0, name.find('\0'));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsOneOfTheElevenKeys(std::string_view name) {
    for (const TBootKey& key : kBootKeyTable)
        if (SameIgnoringCase(name, key.Name))
            return true;
    return false;
}

struct TPlainFile {
    std::vector<TPlainLine> Lines;
    bool HasOptions = false;
};

TPlainFile PlainFile(std::string_view text) {
    TPlainFile file;
    std::size_t start = 0;
    // Lines end at CR LF, LF or a lone CR.
    while (start < text.size()) {
        std::size_t contentEnd = std::min(text.find('\r', start), text.find('\n', start));
        std::size_t next = text.size();
        if (contentEnd == std::string_view::npos)
            contentEnd = text.size();
        else if (text.compare(contentEnd, 2, "\r\n") == 0)
            next = contentEnd + 2;
        else
            next = contentEnd + 1;
        file.Lines.push_back(
            {text.substr(start, contentEnd - start), text.substr(contentEnd, next - contentEnd)});
        start = next;
    }
    bool inOptions = false;
    for (TPlainLine& line : file.Lines) {
        std::string_view body = Trim(line.Content);
        if (!body.empty() && body[0] == '[' && body.find(']') != std::string_view::npos) {
            std::string_view name = NameIn(body.substr(1, body.rfind(']') - 1));
            inOptions = !file.HasOptions && SameIgnoringCase(name, "Options");
            file.HasOptions = file.HasOptions || inOptions;
            continue;
        }
        // A key line needs no equals sign: a save gives such a key its value.
        if (inOptions && !body.empty() && body[0] != ';' &&
            IsOneOfTheElevenKeys(NameIn(body.substr(0, body.find('=')))))
            line.SaveMayChange = true;
    }
    return file;
}

// The lines a save must leave alone, in order. A section the save had to
// add brings its header line along.
std::vector<TPlainLine> KeptLines(const TPlainFile& file, bool dropAddedHeader) {
    std::vector<TPlainLine> kept;
    for (const TPlainLine& line : file.Lines) {
        if (line.SaveMayChange)
            continue;
        if (dropAddedHeader && Trim(line.Content) == "[Options]") {
            dropAddedHeader = false;
            continue;
        }
        kept.push_back(line);
    }
    return kept;
}

// The same bytes, line by line; a line that ended the file without a break
// may have gained one, so that a new line could follow it.
bool SameLines(const std::vector<TPlainLine>& before, const std::vector<TPlainLine>& after) {
    if (before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::string was = std::string(before[i].Content) + std::string(before[i].Break);
        std::string is = std::string(after[i].Content) + std::string(after[i].Break);
        const std::string gained = is.starts_with(was) ? is.substr(was.size()) : "";
        bool gainedBreak = i + 1 == before.size() && before[i].Break.empty() &&
                           (gained == "\n" || gained == "\r\n" || gained == "\r");
        if (was != is && !gainedBreak)
            return false;
    }
    return true;
}

std::string SaveText(std::string original, const TBootOptions& options) {
    TProfile profile(std::move(original));
    for (const TBootKey& key : kBootKeyTable)
        profile.WriteValue("Options", key.Name, ValueText(options, key));
    return profile.Text();
}

} // namespace

std::string ProfileSaveProblem(std::string_view input) {
    const TBootOptions options = RecordFrom(input);
    const std::string original(input.substr(std::min(input.size(), kRecordBytes)));
    // A file in UTF-16 is never written back: a save refuses it untouched.
    if (!TProfile(original).Writable())
        return {};
    const std::string saved = SaveText(original, options);

    TProfile reread(saved);
    for (const TBootKey& key : kBootKeyTable)
        if (reread.ReadValue("Options", key.Name) != ValueText(options, key))
            return std::string("key ") + key.Name + " does not read back as written";

    // A UTF-8 byte-order mark, which the reader skips, stays ahead of the
    // first line; the lines are read after it.
    if (original.starts_with(kUtf8Mark) != saved.starts_with(kUtf8Mark))
        return "the byte-order mark came or went";
    const TPlainFile before = PlainFile(WithoutMark(original));
    if (!SameLines(KeptLines(before, false),
                   KeptLines(PlainFile(WithoutMark(saved)), !before.HasOptions)))
        return "a line that is not one of the eleven key lines changed, moved or went";

    if (SaveText(saved, options) != saved)
        return "saving the same record again changed the file";
    return {};
}

namespace {

// The rule read straight off its description, with the standard library
// doing the arithmetic.
std::optional<std::int32_t> PlainRule(std::string text, bool hexPrefix) {
    if (hexPrefix && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text = text.substr(i);
    if (!text.empty() && text[0] == '$') {
        std::string digits = text.substr(1);
        if (digits.empty() ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() > 8)
            return std::nullopt;
        unsigned long value = digits.empty() ? 0 : std::stoul(digits, nullptr, 16);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text = text.substr(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    if (text.size() > 10)
        return std::nullopt;
    long long magnitude = std::stoll(text);
    if (magnitude > 2147483647)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::string IntegerRuleProblem(std::string_view input) {
    const std::string text(input);
    for (bool hexPrefix : {true, false}) {
        auto ours = TextToInteger(text, hexPrefix ? THexPrefix::Accepted : THexPrefix::Ignored);
        if (ours != PlainRule(text, hexPrefix))
            return std::string("the rule and its plain reading disagree") +
                   (hexPrefix ? " (0x accepted)" : " (0x ignored)");
    }
    return {};
}

} // namespace quorbin::fuzz
