// The store of the drive the user gave or chose: on a folder, or on the boot
// volume of a disk image.
#pragma once

#include "boot_store.h"
#include "drive_target.h"
#include "image_lock.h"

#include <optional>
#include <string>
#include <variant>

namespace quorbin {

// A resolved target's store, or why the image cannot be opened (one line,
// naming the image). Opening an image for writing holds it against other
// writers for as long as the store lives; nothing is written yet. One opened
// for reading only can show the settings but not save them.
std::variant<TBootStore, std::string>
OpenDriveStore(const TDriveTarget& target, std::optional<int> partition, TImageAccess access);

} // namespace quorbin
