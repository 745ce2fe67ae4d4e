#!/usr/bin/env bash
# The long options that --help prints, the manual page describes and the bash
# completion offers are the same ones: none missing from any, none extra.
#   options_agree_test.sh PROGRAM COMPLETION_FILE MANUAL_PAGE
set -uo pipefail
program=$1
completion=$2
manual=$3

# Every --option word, once each, sorted; the bare "--" that ends the
# options is no option.
long_options() { grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u; }

help_options=$("$program" --help | long_options) || { echo "FAIL: $program --help failed"; exit 1; }
manual_options=$(sed 's/\\-/-/g' "$manual" | long_options)

# What the completion offers for a word that starts with a dash.
# shellcheck source=/dev/null
source "$completion"
compopt() { :; } # outside readline there are no completion options to set
COMP_WORDS=(quorbin -)
COMP_CWORD=1
_quorbin
completion_options=$(printf '%s\n' "${COMPREPLY[@]}" | long_options)

failures=0
compare() { # NAME OPTIONS: against the help's
    local missing extra
    missing=$(comm -23 <(echo "$help_options") <(echo "$2") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$help_options") <(echo "$2") | tr '\n' ' ')
    if [[ -n $missing ]]; then
        echo "FAIL: $1 lacks what --help lists: $missing"
        failures=$((failures + 1))
    fi
    if [[ -n $extra ]]; then
        echo "FAIL: $1 has what --help does not list: $extra"
        failures=$((failures + 1))
    fi
}
compare "the manual page" "$manual_options"
compare "the bash completion" "$completion_options"
if ((failures)); then
    exit 1
fi
echo "options: --help, the manual page and the bash completion agree:" $help_options
