// Where the system file is when the command line does not say, for the
// window of either face.
#pragma once

#include "drive_target.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace quorbin {

using TAskForFolder = std::function<std::optional<std::filesystem::path>()>;

// The DRIVE given; else `startFolder` if it holds the system file (the
// current folder on Linux, where a program started from a desktop menu runs
// in the home folder and no MSDOS.SYS must be made; C:\ on Windows); else
// whatever the user picks, refused like a DRIVE when it holds no system
// file. Neither a folder nor a refusal when the user cancels.
TDriveTarget ChooseDriveFolder(const std::optional<std::filesystem::path>& given,
                               const std::filesystem::path& startFolder,
                               const TAskForFolder& askUser);

} // namespace quorbin
