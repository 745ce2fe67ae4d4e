/*
 * Gives TStoreError values their text as standard error codes. Codes compare equal only when they
 * share one category object, so a single static one is made at first use and returned by
 * reference.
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
        }
        // Reached by values without an enumerator, 0 included.
        return "unknown error";
    }
};

} // namespace

const std::error_category& StoreErrorCategory() {
    static const TStoreErrorCategory category;
    return category;
}

} // namespace quorbin
