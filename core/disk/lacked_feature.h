// A feature of an image that a container engine does not handle, told apart
// from damage. Each engine answers the same query on the file before its
// open: on Linux an image with such a feature goes through QEMU's view
// instead, while a damaged or hostile one is refused everywhere by the
// engine's own open, and never handed to QEMU for writing.
#pragma once

#include "container_file.h"
#include "image_access.h"
#include "parent_disk.h"

#include <memory>
#include <optional>
#include <string>

namespace quorbin {

struct TLackedFeature {
    // The engine's words for it, to follow the image's name: those its open
    // (or its first write) refuses the image with.
    std::string Text;
    // The engine's check of the image's structures still holds for it (the
    // feature changes how clusters are read or written, not where they lie):
    // it runs before QEMU is given the image to write.
    bool Checkable = false;
};

// The lacked feature an engine finds on the file for `access`, or nothing:
// nothing too where the file is damaged, which the engine's open then tells.
using TLackedFeatureQuery = std::optional<TLackedFeature> (*)(const TContainerFile& file,
                                                              TImageAccess access);

// An engine's check of a Checkable image's structures before QEMU writes it:
// what is wrong, in words to follow the image's name, or nothing.
using TDamageBeforeQemuCheck = std::optional<std::string> (*)(std::shared_ptr<TContainerFile> file,
                                                              const TParentOpener& openParent);

} // namespace quorbin
