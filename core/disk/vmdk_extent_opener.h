// The files beside a VMDK's descriptor that hold its extents. The engine
// reads their names from the descriptor and checks that each is a plain
// file name; opening the file beside the image, with the image's access and
// held as the image is, is the opening's, which hands the engine this
// function: this room opens no file by name.
#pragma once

#include "container_file.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quorbin {

// The extent file `name` (a plain file name, as the descriptor spells it),
// opened as the image is; or why it cannot be, naming it.
using TVmdkExtentOpener = std::function<std::variant<std::shared_ptr<TContainerFile>, std::string>(
    const std::string& name)>;

} // namespace quorbin
