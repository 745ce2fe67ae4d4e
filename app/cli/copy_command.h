// quorbin --restore COPY and --show-copy COPY: a copy of the system file put
// back or printed from the command line, without any window.
#pragma once

#include "boot_store.h"

#include <iosfwd>

namespace quorbin {

// Puts the copy back as the system file, keeping the text it replaces as
// MSDOS.INI. Returns the exit status.
int RestoreCopyCommand(const TBootStore& store, TStoreCopy copy, std::ostream& err);

// Prints the copy byte for byte. Changes nothing. Returns the exit status.
int ShowCopyCommand(const TBootStore& store, TStoreCopy copy, std::ostream& out, std::ostream& err);

} // namespace quorbin
