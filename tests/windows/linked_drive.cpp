/*
 * Builds, for one case of a table, a folder in which one name is a symbolic or hard link to a
 * marked file outside it, and checks afterwards what became of both. The constructor makes the
 * outside file, records its bytes and attributes, then makes the link and throws unless it really
 * leads there, so a test cannot pass on a broken setup. After the code under test has run, the two
 * Expect methods compare the outside file with that record and look at what the linked name now
 * holds. Both the setup and the checks ask the system through short-lived handles that read
 * attributes only.
 */
#include "linked_drive.h"

#include "test_files.h"
#include "unix_side.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <windows.h>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

constexpr unsigned long kProtected =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Without the read-only bit, an ordinary open for writing is not refused on that account, so this
// case does not lean on the protection that kProtected gives.
constexpr unsigned long kHidden = FILE_ATTRIBUTE_HIDDEN;

// Asks for no data access and shares everything, so the question neither needs a writable file nor
// blocks another handle. The caller closes the handle.
HANDLE OpenToAsk(const fs::path& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

// clang-format off
const TLinkCase kLinkCases[13] = {
    {"LockFileToProtected",  "~QBLOCK.TMP",  TLinkKind::Symbolic, kProtected, TLeftAtName::TheLink,   true},
    {"LockFileToHidden",     "~QBLOCK.TMP",  TLinkKind::Symbolic, kHidden,    TLeftAtName::TheLink,   true},
    {"LeftoverToProtected",  "~QB0A1B2.TMP", TLinkKind::Symbolic, kProtected, TLeftAtName::TheLink,   false},
    {"LeftoverToHidden",     "~QB0A1B2.TMP", TLinkKind::Symbolic, kHidden,    TLeftAtName::TheLink,   false},
    {"SystemFileToProtected", "MSDOS.SYS",   TLinkKind::Symbolic, kProtected, TLeftAtName::AnOwnFile, false},
    {"SystemFileToHidden",   "MSDOS.SYS",    TLinkKind::Symbolic, kHidden,    TLeftAtName::AnOwnFile, false},
    {"StartCopyToProtected", "MSDOS.BAK",    TLinkKind::Symbolic, kProtected, TLeftAtName::AnOwnFile, false},
    {"StartCopyToHidden",    "MSDOS.BAK",    TLinkKind::Symbolic, kHidden,    TLeftAtName::AnOwnFile, false},
    {"SaveCopyToProtected",  "MSDOS.INI",    TLinkKind::Symbolic, kProtected, TLeftAtName::AnOwnFile, false},
    {"SaveCopyToHidden",     "MSDOS.INI",    TLinkKind::Symbolic, kHidden,    TLeftAtName::AnOwnFile, false},
    {"SystemFileAsSecondName", "MSDOS.SYS",  TLinkKind::Hard,     kProtected, TLeftAtName::AnOwnFile, false},
    {"StartCopyAsSecondName", "MSDOS.BAK",   TLinkKind::Hard,     kProtected, TLeftAtName::AnOwnFile, false},
    {"SaveCopyAsSecondName", "MSDOS.INI",    TLinkKind::Hard,     kProtected, TLeftAtName::AnOwnFile, false},
};
// clang-format on

std::wstring FinalPathOf(const fs::path& path) {
    HANDLE file = OpenToAsk(path);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<wchar_t> name(MAX_PATH);
    DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(file);
    // On success the length excludes the final null; when the buffer is too small it is the size
    // needed, null included. With 260 characters of room, a path of up to 259 is returned and a
    // longer one gives an empty string.
    if (length == 0 || length >= name.size())
        return {};
    return std::wstring(name.data(), length);
}

unsigned long NamesOf(const fs::path& path) {
    HANDLE file = OpenToAsk(path);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool asked = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    return asked ? information.nNumberOfLinks : 0;
}

// The outside path is built from outsideFolder_, so that member must stay declared before
// outside_. If the body throws, the destructor does not run and the folders stay behind.
TLinkedDrive::TLinkedDrive(const TLinkCase& linkCase)
    : case_(linkCase), folder_(ScratchDrive() / "LINKED"),
      outsideFolder_(ScratchDrive() / "OUTSIDE"), outside_(outsideFolder_ / "PROTECTED.TXT"),
      outsideBytes_(Windows98SystemFile()) {
    if (!UnderWine())
        throw std::runtime_error("the links are made by Unix programs, which only Wine starts");
    // Clears what an earlier case or a constructor that threw may have left, so that each case
    // starts from fresh folders.
    RemoveFolderTree(folder_);
    RemoveFolderTree(outsideFolder_);
    fs::create_directory(folder_);
    fs::create_directory(outsideFolder_);
    WriteBytes(outside_, outsideBytes_);
    // Marked only after the bytes are written, since the read-only bit would refuse the write.
    if (!::SetFileAttributesW(outside_.c_str(), case_.OutsideAttributes))
        throw std::runtime_error("the outside file cannot be marked");
    // Read back rather than copied from the case, because the system may report other bits beside
    // those asked for.
    outsideAttributes_ = AttributesOf(outside_);

    const fs::path link = folder_ / case_.LinkName;
    // When the link itself is to be MSDOS.SYS the name must stay free, as CreateHardLinkW fails on
    // an existing name.
    if (link != SystemFile())
        WriteBytes(SystemFile(), Windows98SystemFile());
    if (case_.Kind == TLinkKind::Symbolic)
        MakeSymbolicLink(link, outside_);
    else if (!::CreateHardLinkW(link.c_str(), outside_.c_str(), nullptr))
        throw std::runtime_error("no second name could be made, error " +
                                 std::to_string(::GetLastError()));
    // What every case rests on: the name leads to the outside file.
    if (case_.Kind == TLinkKind::Symbolic && FinalPathOf(link) != FinalPathOf(outside_))
        throw std::runtime_error("the link does not lead to the outside file");
    // A freshly made file has one name, and the hard link adds the second.
    if (case_.Kind == TLinkKind::Hard && NamesOf(outside_) != 2)
        throw std::runtime_error("the outside file has no second name");
}

TLinkedDrive::~TLinkedDrive() {
    // An exception that left a destructor would end the whole test program.
    try {
        RemoveFolderTree(folder_);
        RemoveFolderTree(outsideFolder_);
    } catch (const std::exception&) {
        // The runner removes the whole scratch drive after the run.
    }
}

// Hard-linked names share one file's bytes and attributes, so a write or mark made through the
// linked name shows here too.
void TLinkedDrive::ExpectOutsideUntouched() const {
    EXPECT_EQ(AttributesOf(outside_), outsideAttributes_);
    EXPECT_EQ(ReadBytes(outside_), outsideBytes_);
}

void TLinkedDrive::ExpectLeftAtName() const {
    const fs::path name = folder_ / case_.LinkName;
    const std::wstring leadsTo = FinalPathOf(name);
    if (case_.Left == TLeftAtName::TheLink) {
        EXPECT_EQ(leadsTo, FinalPathOf(outside_)) << "the link is gone";
    } else {
        EXPECT_NE(leadsTo, FinalPathOf(outside_)) << "the name still leads outside";
        // Two hard-linked names can have different final paths, so the count decides: 2 while
        // still linked, 1 for a replacement of the folder's own, and 0 if the name is missing,
        // which the path comparison alone would let pass.
        EXPECT_EQ(NamesOf(name), 1u) << "the name is still a second name of the outside file";
    }
}

} // namespace quorbin::test
