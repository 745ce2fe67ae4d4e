#!/usr/bin/env bash
# Builds the editor, opens it under a virtual X server on a scratch copy of
# the sample Windows 98 drive, and saves a picture of the main window.
#   scripts/screenshot.sh [OUTPUT.png]   (default: docs/screenshot.png)
# Set QUORBIN_BUILD_DIR to use a build that already exists.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$repo/docs/screenshot.png}
case $output in /*) ;; *) output=$PWD/$output ;; esac

"$repo/scripts/install-deps.sh" build run window

build=${QUORBIN_BUILD_DIR:-}
if [[ -z $build ]]; then
    (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorbin)
    build=$repo/build/dev
fi

source "$repo/scripts/lib/xvfb-editor.sh"
start_xvfb
start_editor "$build/app/quorbin" "$repo/samples/win98/MSDOS.SYS"
sleep 1 # let the first paint finish
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "saved $output"
