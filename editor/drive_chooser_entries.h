// What the file chooser that asks for the drive offers to show, on either
// face: the system file together with every kind of disk image this build
// opens, then each kind of image alone, from the table of image formats.
#pragma once

#include <string>
#include <vector>

namespace quorbin {

// The title of the file chooser.
inline constexpr const char* kDriveChooserTitle =
    "Quorbin: choose MSDOS.SYS of the Windows drive, or a disk image";

// One entry of the chooser's list of file kinds.
struct TChooserEntry {
    std::string Label;                 // "VHD images"
    std::vector<std::string> Patterns; // "*.vhd", as written in the table (lower case)
};

// The entries in the order the chooser lists them, the one it starts with
// first. The faces add their own entry for all files, and write the patterns
// their way.
std::vector<TChooserEntry> DriveChooserEntries();

} // namespace quorbin
