// Our profile reader against the Windows one (GetPrivateProfileStringA, with
// an empty default and a 1024-byte buffer, as the store's reads are made on
// Windows): the value text of each of the eleven keys must be the same, on
// the sample system file, on small hand-made files and on generated ones; and
// what our writer writes into them, Windows must read back.
#include "boot_options.h"
#include "profile.h"
#include "test_files.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace quorbin {
namespace {

using test::WriteBytes;

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr DWORD kWindowsBuffer = 1024;
constexpr int kGeneratedFiles = 400;
constexpr std::uint32_t kSeed = 0x51D1F;

// Control characters spelt out and long runs of one character shortened, so
// that a disagreement can be read.
std::string Readable(std::string_view text) {
    std::string readable;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i])
            ++run;
        const char c = text[i];
        char shown[8] = {c, '\0'};
        if (c == '\n')
            std::snprintf(shown, sizeof shown, "\\n\n");
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned char>(c));
        if (run > 8) {
            readable += std::string(shown) + "{" + std::to_string(run) + "}";
            i += run;
        } else {
            readable += shown;
            ++i;
        }
    }
    return readable;
}

std::string WindowsValue(const fs::path& file, const char* key) {
    char value[kWindowsBuffer];
    DWORD length = ::GetPrivateProfileStringA("Options", key, "", value, kWindowsBuffer,
                                              file.string().c_str());
    return std::string(value, length);
}

// Writes the text under a name of its own (the Windows reader keeps recent
// files cached by name) and lists every key whose values differ.
std::string Disagreements(const std::string& text, const std::string& name) {
    const fs::path file = test::ScratchDrive() / "DIFF" / name;
    fs::create_directories(file.parent_path());
    WriteBytes(file, text);
    TProfile ours(text);
    std::string found;
    for (const TBootKey& key : kBootKeyTable) {
        std::string windows = WindowsValue(file, key.Name);
        std::string our = ours.ReadValue("Options", key.Name).value_or("");
        if (windows != our)
            found += std::string(key.Name) + ": Windows \"" + Readable(windows) + "\", ours \"" +
                     Readable(our) + "\"\n";
    }
    return found.empty() ? found : found + "in:\n" + Readable(text);
}

// ASCII or Latin-1 text as UTF-16 with its byte-order mark.
std::string Utf16(std::string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

// Small files that each show one rule of the reader.
const std::vector<std::string> kHandMade = {
    "[Options]\r\nBootGUI=1\r\n",
    "[oPTIONS]\nbootgui=1\nLOGO=0\n",
    "  [ Options\t]  \n \tBootGUI \t= \t0x1 \t\n",
    "[Options]\nBootDelay=\"30\"\nBootMenuDelay= '5' \nLogo=\"1'\nBootGUI=\"\nBootKeys=\"\"\n",
    "[Options]\nBootDelay=\nBootMenu=a=b\n",
    "[Options]\nLogo=0\nLogo=1\n",
    "[Options]\nBootMulti=1\n[Options]\nLogo=0\n",
    "[Paths]\nLogo=0\n[Options]\n",
    "Logo=0\n[Options]\nBootGUI=0\n",
    "Logo=0\n",
    "[Options]\n;Logo=0\n  ;BootGUI=0\nNetwork\n",
    "[Options]\nBootMenuDelay=5\n",
    "[Options]\r\nLogo=0",
    "[Options]\nBootDelay=" + std::string(1500, '7') + "\n",
    "[Options]\nBootDelay=\"" + std::string(1500, '7') + "\"\n",
    "[Options]]\nLogo=0\n[Paths] ; the paths\nBootGUI=0\n",
    "[Options\nLogo=0\n",
    "[Options]\rLogo=0\rBootGUI=0\r",
    "[Options]\n\rLogo=0\r1\n\rBootGUI\r=0\n",
    "[Options]\r\nLogo=0\r\n\x1a",
    "\v[Options]\f\nLogo\v=\x1a"
    "0\n",
    std::string("[Options]\nLogo=1\0x\n", 19),
    "[Options]\nBootDelay=\"" + std::string(1022, '7') + "\"\nBootGUI=\"" + std::string(1024, '7') +
        "\"\n",
    "\xEF\xBB\xBF[Options]\r\nLogo=0\r\nBootGUI=0\r\n",
    "\xEF\xBB\xBF\r\n[Options]\r\nLogo=0\r\n",
    "[Paths]\r\n\xEF\xBB\xBF[Options]\r\nLogo=0\r\n",
    "[Options\0x]\nLogo=0\n[Options]\nBootGUI=0\n"s,
    "[Opt\0ions]\nLogo=0\n[Options]\nBootGUI=0\n"s,
    "[Options]\nLogo\0x=0\nBootGUI \0=0\n\0Network=1\n"s,
    "[Options]\nLogo=\"1\0\"\nBootGUI='0'\0\nBootDelay= 5 \0 x\n"s,
    Utf16("[Options]\r\nLogo=0\r\nBootGUI=\"0x1\"\r\n", false),
    Utf16("[Paths]\nWinDir=C:\\\xE9\n[Options]\nLogo=0\nBootDelay=5", true),
};

TEST(ProfileDifferential, TheSampleSystemFileReadsAlike) {
    const std::string found = Disagreements(test::Windows98SystemFile(), "SAMPLE.INI");
    EXPECT_TRUE(found.empty()) << found;
}

TEST(ProfileDifferential, HandMadeFilesReadAlike) {
    for (std::size_t i = 0; i < kHandMade.size(); ++i) {
        const std::string found = Disagreements(kHandMade[i], "HAND" + std::to_string(i) + ".INI");
        EXPECT_TRUE(found.empty()) << "file " << i << ": " << found;
    }
}

// Every key written as a save writes it, then read back by Windows: a write
// that went to a line or section the reader does not see would show here.
std::string UnseenWrites(const std::string& text, const std::string& name) {
    TProfile profile(text);
    if (!profile.Writable())
        return {}; // the store refuses to save such a file
    for (const TBootKey& key : kBootKeyTable)
        profile.WriteValue("Options", key.Name,
                           std::to_string(700 + (&key - kBootKeyTable.data())));
    const fs::path file = test::ScratchDrive() / "WRITTEN" / name;
    fs::create_directories(file.parent_path());
    WriteBytes(file, profile.Text());
    std::string found;
    for (const TBootKey& key : kBootKeyTable) {
        const std::string expected = std::to_string(700 + (&key - kBootKeyTable.data()));
        const std::string windows = WindowsValue(file, key.Name);
        if (windows != expected)
            found += std::string(key.Name) + ": Windows \"" + Readable(windows) + "\"\n";
    }
    return found.empty() ? found : found + "in:\n" + Readable(profile.Text());
}

TEST(ProfileDifferential, WritesToHandMadeFilesAreWhatWindowsReadsBack) {
    for (std::size_t i = 0; i < kHandMade.size(); ++i) {
        const std::string found = UnseenWrites(kHandMade[i], "HAND" + std::to_string(i) + ".INI");
        EXPECT_TRUE(found.empty()) << "file " << i << ": " << found;
    }
}

// The one disagreement known: a quoted value whose text between the quotes
// is exactly 1023 characters long. Wine copies the 1023 characters, finds
// that the value with its closing quote (1024 characters) "fits" the 1024-byte
// buffer, and so cuts the last character as if it were the quote: an
// off-by-one of Wine's, which drops a character of the value rather than a
// quote. Ours strips the quotes first and keeps the 1023 characters. System
// file values are short numbers, far from this.
TEST(ProfileDifferential, AQuotedValueThatFillsTheBufferExactlyIsTheOneKnownDifference) {
    const std::string value(1023, '7');
    const std::string text = "[Options]\nLogo=\"" + value + "\"\n";
    const fs::path file = test::ScratchDrive() / "EXACT.INI";
    WriteBytes(file, text);
    EXPECT_EQ(TProfile(text).ReadValue("Options", "Logo"), value);
    EXPECT_EQ(WindowsValue(file, "Logo"), value.substr(0, 1022));
}

// Files of odd but plausible shape: sections and keys in any letter case,
// duplicated, misspelt or commented out; blanks and quotes around names and
// values; long values; CR LF, LF and lone CR breaks; no final break.
class TFileGenerator {
public:
    explicit TFileGenerator(std::uint32_t seed) : random_(seed) {}

    std::string File() {
        std::string text;
        const int lines = Between(1, 24);
        const std::string lineBreak = Chance(30) ? "\r" : Pick<std::string>({"\r\n", "\r\n", "\n"});
        for (int i = 0; i < lines; ++i) {
            text += Line();
            text += Chance(5) ? Pick<std::string>({"\n", "\r\n", "\n\r", "\r\r\n"}) : lineBreak;
        }
        if (Chance(10))
            text += Line(); // no final break
        return text;
    }

private:
    std::string Line() {
        switch (Between(0, 9)) {
        case 0:
        case 1:
            return Section();
        case 2:
            return Comment();
        case 3:
            return Chance(2) ? "" : Blanks();
        default:
            return KeyLine();
        }
    }

    std::string Section() {
        std::string name = Chance(4) ? Pick<std::string>({"Paths", "Option", "Options2", "Opt"})
                                     : MixCase("Options");
        std::string line = Blanks() + "[" + MaybeBlanks() + name + MaybeBlanks() + "]";
        if (Chance(8))
            line += Pick<std::string>({"]", " ;comment", "x", " [Paths]"});
        if (Chance(20))
            line = Blanks() + "[" + name; // no closing bracket
        return line + MaybeBlanks();
    }

    std::string Comment() {
        return MaybeBlanks() + ";" + (Chance(2) ? KeyLine() : std::string("comment"));
    }

    std::string KeyLine() {
        std::string key = kBootKeyTable[Between(0, kBootKeyCount - 1)].Name;
        if (Chance(6))
            key = Pick<std::string>({key + "s", key.substr(1), "X" + key, key + " x"});
        std::string line = MaybeBlanks() + MixCase(key) + MaybeBlanks();
        if (Chance(15))
            return line; // no equals sign
        return line + "=" + MaybeBlanks() + Value() + MaybeBlanks();
    }

    std::string Value() {
        std::string value;
        switch (Between(0, 7)) {
        case 0:
            value = "";
            break;
        case 1:
            value = std::string(Between(1000, 1030), Pick<char>({'1', 'f', ' '})) + "9";
            break;
        case 2:
            value = "a=b";
            break;
        case 3:
            value = Pick<std::string>({"0x1E", "$1e", "-5", "+15", "1.0", "30 seconds"});
            break;
        default:
            value = std::to_string(Between(-2, 40));
        }
        if (Chance(4)) {
            const char open = Pick<char>({'"', '\''});
            const char close = Chance(4) ? Pick<char>({'"', '\''}) : open;
            value = open + MaybeBlanks() + value + MaybeBlanks() +
                    (Chance(8) ? "" : std::string(1, close));
        }
        return value;
    }

    std::string Blanks() {
        std::string blanks;
        for (int i = Between(1, 3); i > 0; --i)
            blanks +=
                Chance(12) ? Pick<char>({'\v', '\f', '\x1a', '\r'}) : Pick<char>({' ', ' ', '\t'});
        return blanks;
    }

    std::string MaybeBlanks() { return Chance(3) ? Blanks() : ""; }

    std::string MixCase(std::string text) {
        const int style = Between(0, 3);
        for (char& c : text) {
            if (style == 1 || (style == 3 && Chance(2)))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else if (style == 2)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(int oneIn) { return Between(1, oneIn) == 1; }
    template <typename T> T Pick(std::initializer_list<T> choices) {
        return choices.begin()[Between(0, static_cast<int>(choices.size()) - 1)];
    }

    std::mt19937 random_;
};

TEST(ProfileDifferential, GeneratedFilesReadAlike) {
    TFileGenerator generator(kSeed);
    for (int i = 0; i < kGeneratedFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "GEN%04d.INI", i);
        const std::string file = generator.File();
        const std::string found = Disagreements(file, name) + UnseenWrites(file, name);
        EXPECT_TRUE(found.empty()) << name << ": " << found;
    }
}

} // namespace
} // namespace quorbin
