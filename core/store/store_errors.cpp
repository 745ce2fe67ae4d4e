/*
 * Gives the store's own failure causes a text, through an std::error_category whose one instance
 * make_error_code pairs with each TStoreError value.
 */
#include "store_errors.h"

#include <string>

namespace quorbin {

namespace {

class TStoreErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorbin store"; }
    std::string message(int value) const override {
        switch (static_cast<TStoreError>(value)) {
        case TStoreError::DriveBusy:
            return "another save of this drive did not finish in time";
        case TStoreError::WideText:
            return "the file is in UTF-16, which a save would damage";
        case TStoreError::LinkedName:
            return "the name is a link to a file elsewhere, which is not followed";
        case TStoreError::LinkedLockFile:
            return "the folder's lock file ~QBLOCK.TMP is a link to a file elsewhere, which a "
                   "save does not follow";
        }
        // Reached by a number that names no TStoreError, 0 included, since the enum starts at 1.
        return "unknown error";
    }
};

} // namespace

const std::error_category& StoreErrorCategory() {
    // Error categories compare by address, so every code must refer to this one object, built on
    // the first call.
    static const TStoreErrorCategory category;
    return category;
}

} // namespace quorbin
