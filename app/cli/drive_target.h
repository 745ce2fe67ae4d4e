// Whether a path the user gave or chose leads to a system file to edit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorbin {

struct TDriveTarget {
    // The folder that holds the system file; empty when refused or an image.
    std::optional<std::filesystem::path> Folder;
    // Why the path was refused, one line naming it; empty when not refused.
    std::string Refusal;
    // A disk image whose boot volume holds the system file.
    std::optional<std::filesystem::path> Image;
    // Set when it was refused because it could not be looked into (no
    // permission, an I/O error), not for what it holds.
    bool Unreadable = false;
};

// `path` is the root folder of the Windows drive or the system file itself.
// A folder without the system file is refused: the editor would show the
// defaults of a file that is not there, and a save would make one too small
// and too bare for Windows to boot from.
// A file that starts like a disk image is one, to be opened by OpenDiskImage.
TDriveTarget ResolveDrive(const std::filesystem::path& path);

// Whether the target leads anywhere: a folder or an image.
inline bool Resolved(const TDriveTarget& target) {
    return target.Folder || target.Image;
}

} // namespace quorbin
