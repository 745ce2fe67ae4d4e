// A drive folder on the scratch drive with a link in place of one of the
// names the store deletes, writes or marks, leading to a protected file
// outside the folder: the cases that the store must never act through, for
// the store's own tests and for quorbin.exe's.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace quorbin::test {

enum class TLinkKind { Symbolic, Hard };

// What a change leaves at the linked name: the link, untouched, or a file of
// the folder's own that replaced it.
enum class TLeftAtName { TheLink, AnOwnFile };

struct TLinkCase {
    const char* Name; // for the test's name
    const char* LinkName;
    TLinkKind Kind;
    unsigned long OutsideAttributes; // set on the outside file before the link is made
    TLeftAtName Left;
    bool LocksTheDrive; // the name is the folder's lock file, which a change refuses
};

inline void PrintTo(const TLinkCase& c, std::ostream* out) {
    *out << c.Name;
}

// The lock file, a leftover of a killed save, and each of the three store
// files, as a symbolic link to a file that is protected or only hidden; the
// store files also as a second name of the outside file (a hard link).
extern const TLinkCase kLinkCases[13];

class TLinkedDrive {
public:
    // Q:\LINKED\ with the typical system file (or the link in its place) and
    // the outside file Q:\OUTSIDE\PROTECTED.TXT, both made afresh.
    explicit TLinkedDrive(const TLinkCase& linkCase);
    ~TLinkedDrive();
    TLinkedDrive(const TLinkedDrive&) = delete;
    TLinkedDrive& operator=(const TLinkedDrive&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path SystemFile() const { return folder_ / "MSDOS.SYS"; }
    const std::filesystem::path& Outside() const { return outside_; }
    // The bytes of the outside file, the system file's when the link stands for it.
    const std::string& OutsideBytes() const { return outsideBytes_; }

    // The outside file has its bytes and attributes as made, and the linked
    // name holds what the case says.
    void ExpectOutsideUntouched() const;
    void ExpectLeftAtName() const;

private:
    TLinkCase case_;
    std::filesystem::path folder_;
    std::filesystem::path outsideFolder_;
    std::filesystem::path outside_;
    std::string outsideBytes_;
    unsigned long outsideAttributes_ = 0;
};

// The name the system gives the file that `path` opens, as
// GetFinalPathNameByHandleW reports it; empty when it cannot be opened.
std::wstring FinalPathOf(const std::filesystem::path& path);
// How many names the file that `path` opens has; 0 when it cannot be opened.
unsigned long NamesOf(const std::filesystem::path& path);

} // namespace quorbin::test
