// Which exit status a refusal of the drive's files takes under the rule of
// exit_status.h: nothing there to edit, or there but out of reach.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quorbin {

// The status of a file that could not be read or written for `cause`: a
// file that is not there names nothing to edit; any other cause is a
// failure of what was found.
int StatusOfFileError(std::error_code cause);

// The status of the refusal of a disk image to be opened, as OpenDiskImage
// words it: an image that holds nothing to edit (no MSDOS.SYS, no such
// partition, no FAT volume, a format this system cannot open) or one that
// was found but could not be read, was damaged or was in use.
int StatusOfImageRefusal(std::string_view refusal, const std::filesystem::path& image);

} // namespace quorbin
