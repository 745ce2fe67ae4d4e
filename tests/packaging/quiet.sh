#!/usr/bin/env bash
# Runs a checker and fails if it fails or prints anything: hints and
# warnings count as findings.
#   quiet.sh COMMAND [ARG...]
set -uo pipefail
output=$("$@" 2>&1)
status=$?
if ((status != 0)) || [[ -n $output ]]; then
    printf '%s\n' "$output"
    echo "FAILED: $* (exit status $status)"
    exit 1
fi
echo "$1: nothing to report"
