// A VMDK whose descriptor keeps the disk in other files (a twoGbMaxExtent
// disk, a monolithicFlat one): the page is given one file only and cannot
// reach those beside it, so it says which and how else to open the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorbin {

// The refusal for the image at `image` when it is a VMDK descriptor that
// names an extent file other than itself; nothing for any other file.
std::optional<std::string> VmdkOtherFilesRefusal(const std::filesystem::path& image);

} // namespace quorbin
