#!/usr/bin/env bash
# Installs the build into a fresh DESTDIR with the prefix a package uses, for
# the tests that look at the installed tree.
#   install_into.sh BUILD_DIR DESTDIR
set -euo pipefail
rm -rf "$2"
DESTDIR=$2 cmake --install "$1" --prefix /usr >/dev/null
