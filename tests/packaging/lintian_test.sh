#!/usr/bin/env bash
# lintian on the package that deb_test.sh built, pedantic tags included:
# errors, warnings and pedantic tags fail (the package's own overrides say
# why the ones it keeps are kept).
#   lintian_test.sh OUTPUT_DIR
set -euo pipefail
debs=("$1"/quorbin_*.deb)
[[ -f ${debs[0]} ]] || { echo "FAILED: no package in $1"; exit 1; }
# lintian warns about root, which is who runs CI here.
lintian --fail-on error,warning,pedantic --pedantic --info --display-experimental "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors or warnings in ${debs[*]}"
