// The faults an addition is made to meet, one parametrised case each, named
// in the test's name.
#pragma once

#include "fault_file.h"

#include <ostream>
#include <string>

namespace quorbin::test {

struct TFaultCase {
    const char* Name;
    TFault Fault;
};

inline void PrintTo(const TFaultCase& fault, std::ostream* out) {
    *out << fault.Name;
}

inline const TFaultCase kFaultCases[] = {
    {"FailedWrite", TFault::FailWrite},
    {"CutWrite", TFault::CutWrite},
    {"FailedFlush", TFault::FailFlush},
    {"NoSpace", TFault::NoSpace},
};

// The case's name in the test's name.
template <typename TParamInfo> std::string FaultCaseName(const TParamInfo& info) {
    return info.param.Name;
}

} // namespace quorbin::test
