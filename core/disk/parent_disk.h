// A disk's parent: the image that a child names for the sectors it has not
// written itself (a qcow2's backing file, a VMDK's parent). The engines of
// this room read the parent's name from their own structures; finding the
// file, choosing its container and holding it for reading is the opening's,
// which hands the engines this function.
#pragma once

#include "disk.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quorbin {

// The parent named `name`, spelt as the child's structures spell it,
// opened for reading only; or why it cannot be, naming the parent and the
// child.
using TParentOpener =
    std::function<std::variant<std::shared_ptr<const TDisk>, std::string>(const std::string& name)>;

} // namespace quorbin
