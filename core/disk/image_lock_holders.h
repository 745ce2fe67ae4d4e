// Holders of an image that take none of QEMU's locks and that no flock
// stops: a loop device the kernel reads the image through (a mounted
// image, most often), and any other process that has it open for writing
// (a FUSE file system's daemon, an editor). A write behind their backs
// would be overwritten, or would change a mounted volume under its driver.
// Linux only: found in /sys/block and /proc.
#pragma once

#include "open_file.h"

#include <optional>
#include <string>

namespace quorbin {

// What holds the open image file besides this process, named for the
// message that follows the image's name: "is attached to /dev/loop0", "is
// open for writing by process 1234 (fusefat)"; nothing when none does.
// Files are compared by device and inode, never by their paths' text.
// Processes whose open files this user may not see are not seen.
std::optional<std::string> FindImageHolder(const TOpenFile& image);

} // namespace quorbin
