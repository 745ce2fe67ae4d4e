/*
 * Builds the text of a bash script that completes quorbin's command line. BashCompletionScript
 * walks both key tables, looks each name up with FindSettableKey and fills two strings, the list
 * of key names and the case arms that ValuesArm makes, then sets both into fixed script text. When
 * the script runs, _quorbin compares the words around the cursor and fills COMPREPLY, asking
 * _quorbin_values for the values of a key.
 */
#include "bash_completion.h"

#include "ascii_case.h"
#include "boot_options.h"
#include "option_keys.h"

namespace quorbin {

namespace {

// A key whose values are few enough to offer them all.
constexpr std::int64_t kMostValuesOffered = 10;

// One "key) values ;;" arm of the case that offers the values of a key, or
// nothing for a key that takes any whole number.
std::string ValuesArm(const TSettableKey& key) {
    // Widened to 64 bits before the subtraction, so that bounds at the two ends of the 32-bit
    // range cannot overflow. A key from 0 to 1 counts 2 and gets an arm; one from 0 to 10 counts
    // 11 and gets none.
    const std::int64_t count = std::int64_t{key.Highest} - key.Lowest + 1;
    if (count > kMostValuesOffered)
        return {};
    std::string values;
    // The separator goes before each value but the first: 0 to 2 gives "0 1 2", which bash reads
    // as three array elements.
    for (std::int32_t value = key.Lowest; value <= key.Highest; ++value)
        values += (values.empty() ? "" : " ") + std::to_string(value);
    std::string lower(key.Name);
    // The script lowers the typed key with ${1,,} before the case compares it, so a pattern with a
    // capital letter would not match.
    for (char& c : lower)
        c = LowerAscii(c);
    return "        " + lower + ") values=(" + values + ") ;;\n";
}

} // namespace

std::string BashCompletionScript() {
    std::string keys;
    std::string arms;
    // The lookup result is dereferenced without a test, so a name in either table must be one that
    // FindSettableKey knows. The list keeps the table's spelling, which is what completion
    // inserts; it is split at spaces and stands in single quotes in the script, so a name may hold
    // neither.
    auto add = [&](const char* name) {
        const TSettableKey key = *FindSettableKey(name);
        keys += (keys.empty() ? "" : " ") + std::string(key.Name);
        arms += ValuesArm(key);
    };
    for (const TBootKey& key : kBootKeyTable)
        add(key.Name);
    for (const TOtherOptionKey& key : kOtherOptionKeyTable)
        add(key.Name);

    // Bash splits "Key=Value" at the equals sign: the value is the word
    // after a "=" word, and the key the word before it.
    return "# bash completion for quorbin\n"
           "_quorbin_keys='" +
           keys +
           "'\n"
           "\n"
           "_quorbin_values() {\n"
           "    local values=()\n"
           "    case \"${1,,}\" in\n" +
           arms +
           "    esac\n"
           "    ((${#values[@]})) && printf '%s\\n' \"${values[@]}\"\n"
           "}\n"
           "\n"
           "_quorbin() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    COMPREPLY=()\n"
           "    if [[ $cur == = ]] && ((COMP_CWORD >= 3)) &&\n"
           "        [[ ${COMP_WORDS[COMP_CWORD-2]} == --set ]]; then\n"
           "        mapfile -t COMPREPLY < <(_quorbin_values \"$prev\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ $prev == = ]] && ((COMP_CWORD >= 3)) &&\n"
           "        [[ ${COMP_WORDS[COMP_CWORD-3]} == --set ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \"$(_quorbin_values \\\n"
           "            \"${COMP_WORDS[COMP_CWORD-2]}\")\" -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ $prev == --set ]]; then\n"
           "        # Keys in any letter case, as the program matches them.\n"
           "        local key\n"
           "        for key in $_quorbin_keys; do\n"
           "            [[ ${key,,} == \"${cur,,}\"* ]] && COMPREPLY+=(\"$key=\")\n"
           "        done\n"
           "        compopt -o nospace\n"
           "        return\n"
           "    fi\n"
           "    if [[ $prev == --restore || $prev == --show-copy ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W 'MSDOS.INI MSDOS.BAK' -- \"${cur^^}\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ $prev == --partition ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W '1 2 3 4' -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ $cur == -* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \\\n"
           "            '--show --set --restore --show-copy --partition --partitions --help "
           "--version --' \\\n"
           "            -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    # DRIVE or TARGET: the drive folder, MSDOS.SYS itself or a disk image.\n"
           "    compopt -o filenames\n"
           "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "}\n"
           "complete -F _quorbin quorbin\n";
}

} // namespace quorbin
