// The messages of the FAT volume's own errors.
#include "fat_errors.h"

#include <string>

namespace quorbin {

namespace {

// Turns the bare number inside a std::error_code back into words for the user. The root
// directory's faults have values of their own, because "its" would point at a file: ReadRoot swaps
// the plain chain codes for them.
class TFatErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "FAT volume"; }

    std::string message(int value) const override {
        switch (static_cast<EFatError>(value)) {
        case EFatError::ChainLoops:
            return "its FAT chain loops";
        case EFatError::ChainLeavesVolume:
            return "its FAT chain points outside the volume";
        case EFatError::ChainReachesFreeCluster:
            return "its FAT chain runs into a free or bad cluster";
        // A 5000-byte file in 2048-byte clusters needs 3; a chain of 2, or no first cluster at
        // all, ends here.
        case EFatError::ChainEndsEarly:
            return "its FAT chain ends before its size is reached";
        case EFatError::ChainTooLong:
            return "its FAT chain is longer than it can be";
        case EFatError::RootChainLoops:
            return "the root directory is damaged: its FAT chain loops";
        case EFatError::RootChainLeavesVolume:
            return "the root directory is damaged: its FAT chain points outside the volume";
        case EFatError::RootChainReachesFreeCluster:
            return "the root directory is damaged: its FAT chain runs into a free or bad cluster";
        case EFatError::RootTooLong:
            return "the root directory is damaged: it is longer than a directory can be";
        case EFatError::DuplicateName:
            return "the root directory is damaged: the name appears in it twice";
        case EFatError::NotShortName:
            return "the name is no DOS 8.3 name";
        case EFatError::NotAFile:
            return "it is a folder or a volume label, not a file";
        // Also the answer to a read or write that would reach outside the volume's bytes.
        case EFatError::VolumeDamaged:
            return "the volume's structures are damaged";
        case EFatError::VolumeNeedsDiskCheck:
            return "the volume is damaged; run a disk check (ScanDisk) on it first";
        }
        // Reached by a number that no enumerator has, such as 0.
        return "unknown FAT volume error";
    }
};

} // namespace

// Categories compare by address, so there must be one object; comparisons such as ReadRoot's with
// EFatError::ChainLoops rest on it.
const std::error_category& FatErrorCategory() {
    static const TFatErrorCategory category;
    return category;
}

// Found by argument-dependent lookup; with the is_error_code_enum specialization it lets an
// EFatError convert to std::error_code implicitly.
std::error_code make_error_code(EFatError error) {
    return {static_cast<int>(error), FatErrorCategory()};
}

} // namespace quorbin
