// What can be wrong with a FAT volume's structures, as error codes whose
// messages tell the user what is damaged. They follow "Unable to read X:",
// so a file's faults speak of "its" chain.
#pragma once

#include <system_error>

namespace quorbin {

enum class EFatError {
    ChainLoops = 1,
    ChainLeavesVolume,
    ChainReachesFreeCluster,
    ChainEndsEarly,
    ChainTooLong,
    RootChainLoops,
    RootChainLeavesVolume,
    RootChainReachesFreeCluster,
    RootTooLong,
    DuplicateName,
    NotShortName,
    NotAFile,
    VolumeDamaged,
    VolumeNeedsDiskCheck,
};

const std::error_category& FatErrorCategory();
std::error_code make_error_code(EFatError error);

} // namespace quorbin

template <> struct std::is_error_code_enum<quorbin::EFatError> : std::true_type {};
