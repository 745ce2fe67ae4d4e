#!/usr/bin/env bash
# Starts a desktop entry on a folder as a desktop's launcher does: the Exec
# line of its [Desktop Entry] group, %f replaced by the folder, the program
# looked up in PATH, which starts with the installed bin folder.
#   desktop_exec.sh DESKTOP_FILE BIN_FOLDER FOLDER
# Exec lines with quoting are refused rather than split wrongly.
set -euo pipefail
desktop=$1
bin=$2
folder=$3

exec_line=$(awk -F= '/^\[/ { group = $0 } group == "[Desktop Entry]" && $1 == "Exec" { sub(/^Exec=/, ""); print; exit }' "$desktop")
if [[ -z $exec_line ]]; then
    echo "desktop_exec: $desktop has no Exec key" >&2
    exit 2
fi
if [[ $exec_line == *[\"\'\\\`\$]* ]]; then
    echo "desktop_exec: quoted Exec lines are not handled: $exec_line" >&2
    exit 2
fi

read -ra words <<<"$exec_line"
command=()
folders=0
for word in "${words[@]}"; do
    case $word in
    %f) command+=("$folder") folders=$((folders + 1)) ;;
    *%%*) command+=("${word//%%/%}") ;;
    *%*)
        echo "desktop_exec: field code in '$word' not expected for a folder" >&2
        exit 2
        ;;
    *) command+=("$word") ;;
    esac
done
if ((folders != 1)); then
    echo "desktop_exec: Exec has $folders %f, not one: $exec_line" >&2
    exit 2
fi

export PATH=$bin:$PATH
found=$(command -v "${command[0]}") || {
    echo "desktop_exec: '${command[0]}' is not in PATH" >&2
    exit 2
}
if [[ $found != "$bin"/* ]]; then
    echo "desktop_exec: '${command[0]}' is $found, not the installed program in $bin" >&2
    exit 2
fi
exec "${command[@]}"
