// Causes of a failed load or save that are the store's own rather than the
// system's, as error codes beside the system's, so that a message names
// either kind the same way.
#pragma once

#include <system_error>

namespace quorbin {

enum class TStoreError {
    // Another save of the same drive held its lock for longer than a save takes.
    DriveBusy = 1,
    // A UTF-16 file, which the single-byte lines of a save would damage.
    WideText,
    // A link at a name that is opened only as the folder's own file.
    LinkedName,
    // A link at the name of the folder's lock file (Windows), which the lock
    // would delete through.
    LinkedLockFile,
};

const std::error_category& StoreErrorCategory();

inline std::error_code make_error_code(TStoreError error) {
    return {static_cast<int>(error), StoreErrorCategory()};
}

} // namespace quorbin

template <> struct std::is_error_code_enum<quorbin::TStoreError> : std::true_type {};
