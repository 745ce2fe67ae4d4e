// Where the system file is when the command line does not say.
#pragma once

#include "drive_target.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace quorbin {

using TAskForFolder = std::function<std::optional<std::filesystem::path>()>;

// The DRIVE given; else the current folder if it holds the system file (a
// program started from a desktop menu runs in the home folder, where no
// MSDOS.SYS must be made); else whatever the user picks, refused like a
// DRIVE when it holds no system file. Neither a folder nor a refusal when
// the user cancels.
TDriveTarget ChooseDriveFolder(const std::optional<std::filesystem::path>& given,
                               const std::filesystem::path& currentFolder,
                               const TAskForFolder& askUser);

// A file chooser for MSDOS.SYS of the Windows drive or a disk image; needs a
// QApplication.
std::optional<std::filesystem::path> AskForDriveFolder();

} // namespace quorbin
