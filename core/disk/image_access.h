// Whether an image is opened to be shown or to be changed: what it may be
// refused for depends on it.
#pragma once

namespace quorbin {

enum class TImageAccess { Read, ReadWrite };

} // namespace quorbin
