#!/usr/bin/env bash
# What the bash completion file offers, given the words as bash splits them
# (it splits "Key=Value" at the equals sign).
#   bash_completion_test.sh COMPLETION_FILE
set -uo pipefail
file=$1
failures=0
[[ -f $file ]] || { echo "FAIL: no completion file at $file"; exit 1; }

# shellcheck source=/dev/null
source "$file"
# Outside readline there are no completion options to set.
compopt() { :; }
[[ $(complete -p quorbin) == *"-F _quorbin"* ]] || { echo "FAIL: quorbin is not completed"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/drive"
touch "$scratch/drive/MSDOS.SYS"

# expect "WORD..." "OFFERED..." : the last word is the one completed.
expect() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quorbin
    local offered
    offered=$(for word in "${COMPREPLY[@]}"; do echo "$word"; done | sort | tr '\n' ' ')
    local wanted
    wanted=$(tr -s ' \n' '\n' <<<"$2" | sed '/^$/d' | sort | tr '\n' ' ')
    if [[ $offered != "$wanted" ]]; then
        echo "FAIL: '$1' offers '$offered', not '$wanted'"
        failures=$((failures + 1))
    fi
}

expect "quorbin --s" "--show --set --show-copy"
expect "quorbin --p" "--partition --partitions"
expect "quorbin --partitions $scratch/dr" "$scratch/drive"
expect "quorbin --r" "--restore"
expect "quorbin --show-" "--show-copy"
expect "quorbin --restore " "MSDOS.INI MSDOS.BAK"
expect "quorbin --show-copy msdos.b" "MSDOS.BAK"
expect "quorbin --partition " "1 2 3 4"
expect "quorbin --set boot" "BootMulti= BootKeys= BootGUI= BootDelay= BootMenu= BootMenuDelay=
    BootWarn= BootMenuDefault= BootWin= BootFailSafe= BootSafe= BootConfig="
expect "quorbin --set LOGO" "Logo="
expect "quorbin --set WinVer" ""
expect "quorbin --set autoscan =" "0 1 2"
expect "quorbin --set BootConfig = 9" "9"
expect "quorbin --set Network = " "0 1"
expect "quorbin --set BootDelay =" ""
expect "quorbin --show $scratch/dr" "$scratch/drive"
expect "quorbin --set Logo = 0 $scratch/drive/MS" "$scratch/drive/MSDOS.SYS"

if ((failures)); then
    exit 1
fi
echo "bash completion: all cases offer what they should"
