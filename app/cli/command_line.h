// The command line of the editor: quorbin [DRIVE]. Reading it opens no
// window and changes no file.
#pragma once

#include "boot_store.h"
#include "profile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorbin {

// Error: the command line is wrong. Refused: DRIVE leads to no system file.
// Unreadable: --show or --set was given a DRIVE that cannot be looked into.
// Show and Set: --show or --set, which open no window; Restore and ShowCopy:
// --restore and --show-copy, and Partitions, the listing of a disk image's
// partitions, which open none either.
enum class TCommandAction {
    Edit,
    Help,
    Version,
    Error,
    Refused,
    Unreadable,
    Show,
    Set,
    Restore,
    ShowCopy,
    Partitions
};

struct TCommandLine {
    TCommandAction Action = TCommandAction::Edit;
    // The folder that holds the system file, when DRIVE was given.
    std::optional<std::filesystem::path> Drive;
    std::string Error; // what is wrong, for Error, Refused and Unreadable
    // For Set: the keys in their table spelling and the values to store,
    // checked already, in the order given.
    std::vector<TProfileEntry> Values{};
    // A disk image given in place of a folder, and the partition named.
    std::optional<std::filesystem::path> Image{};
    std::optional<int> Partition{};
    // For Restore and ShowCopy: the copy named.
    std::optional<TStoreCopy> Copy{};
};

// The words of `args` (without the program name, in UTF-8) alone: no file
// is looked at. Drive holds DRIVE as it was given.
TCommandLine ReadCommandWords(const std::vector<std::string>& args);

// DRIVE looked at: Drive becomes the folder that holds the system file, or
// Image the disk image; or the command line is refused, saying why.
TCommandLine ResolveTarget(TCommandLine words);

// Both: `args` without the program name. DRIVE is a folder (the root of the
// Windows drive), the system file itself, or a disk image.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();

} // namespace quorbin
