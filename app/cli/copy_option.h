// --restore COPY and --show-copy COPY: the store's copies named on the
// command line.
#pragma once

#include "boot_store.h"

#include <optional>
#include <string_view>

namespace quorbin {

// The two options that take a copy's name, as the command line spells them.
inline constexpr const char* kRestoreOption = "--restore";
inline constexpr const char* kShowCopyOption = "--show-copy";

// The copy named MSDOS.INI or MSDOS.BAK, in any letter case; empty for any
// other name.
std::optional<TStoreCopy> CopyNamed(std::string_view name);

// The option `arg` is, alone or as "--option=NAME": kRestoreOption,
// kShowCopyOption or nullptr.
const char* CopyOptionOf(std::string_view arg);

} // namespace quorbin
