#!/usr/bin/env bash
# hardening-check on the program as the package that deb_test.sh built holds
# it (stripped): stack protector, fortified calls, read-only relocations
# bound at start, position-independent, control-flow protection.
#   hardening_test.sh OUTPUT_DIR
set -euo pipefail
debs=("$1"/quorbin_*.deb)
[[ -f ${debs[0]} ]] || { echo "FAILED: no package in $1"; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "${debs[0]}" "$unpacked"
hardening-check "$unpacked/usr/bin/quorbin"
