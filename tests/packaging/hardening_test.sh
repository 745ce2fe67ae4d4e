#!/usr/bin/env bash
# hardening-check on the program as the package that deb_test.sh built holds
# it (stripped): stack protector, fortified calls, read-only relocations
# bound at start, position-independent.
#   hardening_test.sh OUTPUT_DIR UNSTRIPPED_PROGRAM
# Control-flow protection is checked on our own code instead: Debian 12's C
# library start files (Scrt1.o, crti.o) carry no IBT/SHSTK mark and _init
# has no end-branch, so the linker rightly drops the mark from every program
# linked there and hardening-check cannot find it.
set -euo pipefail
debs=("$1"/quorbin_*.deb)
program=$2
[[ -f ${debs[0]} ]] || { echo "FAILED: no package in $1"; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "${debs[0]}" "$unpacked"
hardening-check --nocfprotection "$unpacked/usr/bin/quorbin"

# -fcf-protection starts every function that may be called indirectly with
# an end-branch instruction; main is one. awk reads to the end: leaving
# early would kill objdump with SIGPIPE, which pipefail counts as a failure.
first=$(objdump -d --no-show-raw-insn --disassemble=main "$program" |
    awk '/<main>:/ && !found { getline; print $2; found = 1 }')
if [[ $first != endbr64 ]]; then
    echo "FAILED: main starts with '$first', not endbr64: not built with control-flow protection"
    exit 1
fi
echo "main starts with endbr64: built with control-flow protection"
