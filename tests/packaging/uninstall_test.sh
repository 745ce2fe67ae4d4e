#!/usr/bin/env bash
# An install into a scratch root, taken away again by scripts/uninstall.sh:
# no file is left, and no folder of Quorbin's own.
#   uninstall_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
[ -n "$(find "$root" -type f)" ] || { echo "the install put no file in place" >&2; exit 1; }
DESTDIR=$root "$source/scripts/uninstall.sh" "$build"
left=$(find "$root" -type f -o -type l -o -type d -name quorbin)
if [ -n "$left" ]; then
    echo "left behind:" >&2
    echo "$left" >&2
    exit 1
fi
