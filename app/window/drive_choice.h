// The file chooser of the Qt face, which asks for the drive when the command
// line does not name one.
#pragma once

#include "start_drive.h"

#include <filesystem>
#include <optional>

namespace quorbin {

// A file chooser for MSDOS.SYS of the Windows drive or a disk image, in the
// current folder; needs a QApplication.
std::optional<std::filesystem::path> AskForDriveFolder();

} // namespace quorbin
