/*
 * Finds the copy or the option that a command-line word names by comparing it with a short fixed
 * list; a word that matches none gives an empty result or nullptr.
 */
#include "copy_option.h"

#include "ascii_case.h"

namespace quorbin {

std::optional<TStoreCopy> CopyNamed(std::string_view name) {
    for (TStoreCopy copy : {TStoreCopy::Save, TStoreCopy::Start})
        if (EqualIgnoringCase(name, CopyFileName(copy)))
            return copy;
    return std::nullopt;
}

const char* CopyOptionOf(std::string_view arg) {
    for (const char* option : {kRestoreOption, kShowCopyOption}) {
        // "--restore=MSDOS.INI" matches, "--restored" does not: the character after the name must
        // be '='. The size is tested before that character is read.
        const std::string_view spelled = option;
        if (arg == spelled ||
            (arg.starts_with(spelled) && arg.size() > spelled.size() && arg[spelled.size()] == '='))
            return option;
    }
    return nullptr;
}

} // namespace quorbin
