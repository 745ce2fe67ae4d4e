// The two records that the killed-save test and its saving process swap.
#pragma once

#include "boot_options.h"

namespace quorbin::test {

inline TBootOptions RecordA() {
    return LoadDefaultBootOptions();
}

inline TBootOptions RecordB() {
    TBootOptions options = LoadDefaultBootOptions();
    options.BootMulti = true;
    options.BootDelay = 400;
    options.BootMenu = true;
    options.Network = true;
    options.BootMenuDefault = 4;
    return options;
}

} // namespace quorbin::test
