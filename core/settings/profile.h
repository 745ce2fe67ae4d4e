// A line-preserving editor of a Windows profile text (sections in square
// brackets, "key=value" lines). Reads answer as the Windows profile reader
// does; writes change only the value of the key written, or add a line.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin {

// A key as the file spells it and its value text as a read gives it.
struct TProfileEntry {
    std::string Key;
    std::string Value;
    bool operator==(const TProfileEntry&) const = default;
};

class TProfile {
public:
    // The Windows reader copies a value into a 1024-byte buffer.
    static constexpr std::size_t kMaxValueLength = 1023;

    TProfile() = default; // a file that does not exist yet
    explicit TProfile(std::string text);

    TProfile(const TProfile&) = delete; // lines point into text_
    TProfile& operator=(const TProfile&) = delete;

    // The value text of the first matching key in the first matching
    // section, without blanks or a pair of quotes around it; empty when the
    // section or the key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

    // Every key of the first matching section in file order, each once: a
    // later line of the same key is hidden from the reader, so it is left out.
    // A line without an equals sign is its key with an empty value, which is
    // what the reader answers for that key, and it hides a later line of it.
    std::vector<TProfileEntry> ReadSection(std::string_view section) const;

    void WriteValue(std::string_view section, std::string_view key, std::string_view value);

    // False for a file in UTF-16: it reads as the Windows reader reads it,
    // but its lines would be damaged by being written back as bytes.
    bool Writable() const { return writable_; }

    // The file as it now stands, as pieces that follow one another: stretches
    // of the loaded text between the lines that writes changed or added.
    std::vector<std::string_view> Pieces() const;
    std::string Text() const;

private:
    enum class TLineKind { Other, Section, Key };
    // A section or key line, or the last line when it has no break (a write
    // may have to give it one), or a line that a write added. Every other
    // line is only bytes of text_ between two of these.
    struct TLine {
        std::size_t Anchor;       // where in text_ the line starts, or is added
        std::size_t Replaces;     // bytes of text_ it stands for, 0 for an added line
        std::string_view Content; // without the line break
        std::string_view Break;   // "\r\n", "\n", "\r" or "" on an unterminated last line
        TLineKind Kind = TLineKind::Other;
        std::string_view Name;  // section or key name, blanks trimmed
        bool Untouched = false; // still the loaded bytes at Anchor, break included
    };

    static std::string ValueOf(const TLine& line);
    static TLine ParseLine(std::string_view content, std::string_view lineBreak, std::size_t anchor,
                           std::size_t replaces);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(std::size_t sectionLine, std::string_view key) const;
    std::size_t SectionEnd(std::size_t sectionLine) const;
    std::string_view Own(std::string text);
    void InsertLine(std::size_t position, std::size_t anchor, std::string text);

    std::string text_;                    // the bytes as loaded
    std::deque<std::string> written_;     // lines made by writes; a deque keeps them in place
    std::vector<TLine> lines_;            // in file order
    std::string_view lineBreak_ = "\r\n"; // the file's own style, CRLF for a new file
    bool writable_ = true;
};

} // namespace quorbin
