#!/usr/bin/env bash
# Every key that --set takes is described in the manual page: the keys come
# from the bash completion file, which the build writes from the key tables.
#   manual_keys_test.sh COMPLETION_FILE MANUAL_PAGE
set -euo pipefail
completion=$1
manual=$2

# shellcheck source=/dev/null
source "$completion"
missing=()
# shellcheck disable=SC2154 # set by the completion file
for key in $_quorbin_keys; do
    grep -qw -- "$key" "$manual" || missing+=("$key")
done
if ((${#missing[@]})); then
    echo "FAIL: the manual page does not describe ${missing[*]}"
    exit 1
fi
echo "manual page: every key of --set is described"
