#include "profile.h"

#include "ascii_case.h"
#include "profile_encoding.h"

#include <algorithm>
#include <unordered_set>

namespace quorbin {

namespace {

// The blanks of the Windows reader: besides space and tab, the other ASCII
// white space that is no line break (vertical tab, form feed) and Ctrl-Z,
// which old DOS editors leave at the end of a file.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The reader keeps names and values as C strings: a NUL ends them, after
// the blanks around them have gone.
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

} // namespace

TProfile::TProfile(std::string text) : text_(std::move(text)) {
    // The reader skips a byte-order mark; a UTF-8 one stays in the bytes
    // ahead of the first line, and UTF-16 text is read as UTF-8.
    const TEncodingMark mark = DetectEncoding(text_);
    std::size_t start = mark.Length;
    if (mark.Encoding == TProfileEncoding::Utf16LittleEndian ||
        mark.Encoding == TProfileEncoding::Utf16BigEndian) {
        text_ = Utf16ToUtf8(std::string_view(text_).substr(mark.Length),
                            mark.Encoding == TProfileEncoding::Utf16BigEndian);
        start = 0;
        writable_ = false;
    }
    // Lines end at a CR LF, an LF or a lone CR, as for the Windows reader: a
    // file with old Macintosh breaks, or a CR left inside a line, still
    // splits where the reader splits it.
    const std::string_view all = text_;
    bool styleKnown = false;
    // The next LF and the next CR, each found by one fast scan that no line
    // repeats, so that a file of lone CRs costs no more than one of CR LFs.
    auto find = [&](char c, std::size_t from) { return std::min(all.find(c, from), all.size()); };
    std::size_t nextLf = find('\n', start), nextCr = find('\r', start);
    while (start < all.size()) {
        if (nextLf < start)
            nextLf = find('\n', start);
        if (nextCr < start)
            nextCr = find('\r', start);
        std::size_t breakStart = std::min(nextLf, nextCr);
        std::size_t next = breakStart;
        if (next < all.size())
            next += (all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n') ? 2 : 1;
        std::string_view lineBreak = all.substr(breakStart, next - breakStart);
        if (!styleKnown && !lineBreak.empty()) {
            lineBreak_ = lineBreak;
            styleKnown = true;
        }
        TLine line =
            ParseLine(all.substr(start, breakStart - start), lineBreak, start, next - start);
        line.Untouched = true;
        if (line.Kind != TLineKind::Other || lineBreak.empty())
            lines_.push_back(line);
        start = next;
    }
}

TProfile::TLine TProfile::ParseLine(std::string_view content, std::string_view lineBreak,
                                    std::size_t anchor, std::size_t replaces) {
    TLine line{anchor, replaces, content, lineBreak, TLineKind::Other, {}, false};
    std::string_view body = TrimBlanks(content);
    if (body.empty() || body.front() == ';')
        return line;
    if (body.front() == '[') {
        std::size_t close = body.rfind(']');
        if (close != std::string_view::npos) {
            line.Kind = TLineKind::Section;
            line.Name = UpToNul(TrimBlanks(body.substr(1, close - 1)));
            return line;
        }
    }
    // A line without an equals sign is a key without a value: it hides a
    // later line of the same key, as it does for the Windows reader.
    line.Kind = TLineKind::Key;
    line.Name = UpToNul(TrimBlanks(body.substr(0, body.find('='))));
    return line;
}

std::optional<std::size_t> TProfile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].Kind == TLineKind::Section && EqualIgnoringCase(lines_[i].Name, section))
            return i;
    return std::nullopt;
}

std::size_t TProfile::SectionEnd(std::size_t sectionLine) const {
    std::size_t i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].Kind != TLineKind::Section)
        ++i;
    return i;
}

std::optional<std::size_t> TProfile::FindKey(std::size_t sectionLine, std::string_view key) const {
    std::size_t end = SectionEnd(sectionLine);
    for (std::size_t i = sectionLine + 1; i < end; ++i)
        if (lines_[i].Kind == TLineKind::Key && EqualIgnoringCase(lines_[i].Name, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> TProfile::ReadValue(std::string_view section,
                                               std::string_view key) const {
    std::optional<std::size_t> sectionLine = FindSection(section);
    if (!sectionLine)
        return std::nullopt;
    std::optional<std::size_t> keyLine = FindKey(*sectionLine, key);
    if (!keyLine)
        return std::nullopt;
    return ValueOf(lines_[*keyLine]);
}

std::vector<TProfileEntry> TProfile::ReadSection(std::string_view section) const {
    std::vector<TProfileEntry> entries;
    std::optional<std::size_t> sectionLine = FindSection(section);
    if (!sectionLine)
        return entries;
    std::unordered_set<std::string> seen; // names in lower case
    std::size_t end = SectionEnd(*sectionLine);
    for (std::size_t i = *sectionLine + 1; i < end; ++i) {
        const TLine& line = lines_[i];
        if (line.Kind != TLineKind::Key || line.Name.empty())
            continue;
        std::string lower(line.Name);
        std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
        // The first line of a key hides the later ones from the reader. A
        // line without an equals sign is such a first line too: the reader
        // answers its key with an empty value, not with the later line's.
        if (seen.insert(std::move(lower)).second)
            entries.push_back({std::string(line.Name), ValueOf(line)});
    }
    return entries;
}

std::string TProfile::ValueOf(const TLine& line) {
    std::string_view content = line.Content;
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::string();
    std::string_view value = UpToNul(TrimBlanks(content.substr(equals + 1)));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kMaxValueLength));
}

std::string_view TProfile::Own(std::string text) {
    return written_.emplace_back(std::move(text));
}

void TProfile::InsertLine(std::size_t position, std::size_t anchor, std::string text) {
    // The line before it needs a break of its own; a missing final break
    // stays missing at the end of the file.
    std::string_view lineBreak = lineBreak_;
    if (position > 0 && lines_[position - 1].Break.empty()) {
        lines_[position - 1].Break = lineBreak_;
        lines_[position - 1].Untouched = false;
        lineBreak = {};
    }
    // A lone CR just before an LF of the file would join it into one CR LF
    // break, and the line that the LF ends would vanish for a reader.
    if (lineBreak == "\r" && anchor < text_.size() && text_[anchor] == '\n')
        lineBreak = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position),
                  ParseLine(Own(std::move(text)), lineBreak, anchor, 0));
}

void TProfile::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    std::optional<std::size_t> sectionLine = FindSection(section);
    if (!sectionLine) {
        std::string header = "[";
        header.append(section).append("]");
        InsertLine(lines_.size(), text_.size(), std::move(header));
        sectionLine = lines_.size() - 1;
    }
    if (std::optional<std::size_t> keyLine = FindKey(*sectionLine, key)) {
        // Keep the key as the file spells it, and the blanks around the value.
        TLine& line = lines_[*keyLine];
        std::string_view content = line.Content;
        std::size_t valueEnd = content.size();
        while (valueEnd > 0 && IsBlank(content[valueEnd - 1]))
            --valueEnd;
        std::string replaced;
        std::size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            replaced = std::string(content.substr(0, valueEnd)) + "="; // a key without a value
        } else {
            std::size_t valueStart = equals + 1;
            while (valueStart < valueEnd && IsBlank(content[valueStart]))
                ++valueStart;
            replaced = content.substr(0, valueStart);
        }
        replaced.append(value);
        replaced.append(content.substr(valueEnd));
        line = ParseLine(Own(std::move(replaced)), line.Break, line.Anchor, line.Replaces);
        return;
    }
    // A new key goes after the section's last key line, ahead of any
    // comments or padding that close the section.
    std::size_t position = *sectionLine + 1;
    std::size_t end = SectionEnd(*sectionLine);
    for (std::size_t i = position; i < end; ++i)
        if (lines_[i].Kind == TLineKind::Key)
            position = i + 1;
    const TLine& before = lines_[position - 1];
    std::string added(key);
    added.append("=").append(value);
    InsertLine(position, before.Anchor + before.Replaces, std::move(added));
}

std::vector<std::string_view> TProfile::Pieces() const {
    const std::string_view loaded = text_;
    std::vector<std::string_view> pieces;
    std::size_t copied = 0; // loaded text up to here is in pieces, or stood for by a line
    for (const TLine& line : lines_) {
        if (line.Untouched)
            continue; // it stays within the stretch of loaded text
        pieces.push_back(loaded.substr(copied, line.Anchor - copied));
        pieces.push_back(line.Content);
        pieces.push_back(line.Break);
        copied = line.Anchor + line.Replaces;
    }
    pieces.push_back(loaded.substr(copied));
    std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
    return pieces;
}

std::string TProfile::Text() const {
    std::string text;
    for (std::string_view piece : Pieces())
        text.append(piece);
    return text;
}

} // namespace quorbin
