// The store of the drive the user gave or chose: on a folder, or on the boot
// volume of a disk image.
#pragma once

#include "boot_store.h"
#include "drive_target.h"

#include <optional>
#include <string>
#include <variant>

namespace quorbin {

// A resolved target's store, or why the image cannot be opened (one line,
// naming the image). Opening an image locks it against other writers for
// as long as the store lives; nothing is written yet.
std::variant<TBootStore, std::string> OpenDriveStore(const TDriveTarget& target,
                                                     std::optional<int> partition);

} // namespace quorbin
