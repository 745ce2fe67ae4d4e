#!/usr/bin/env bash
# Builds quorbin.exe (preset windows), opens it under Wine on a virtual X
# server, in a Wine desktop of its own so that Wine draws the whole window
# as Windows does, on a scratch copy of the sample Windows 98 drive as Q:,
# and saves a picture of the main window with its frame.
#   scripts/screenshot-windows.sh [OUTPUT.png]   (default: docs/screenshot-windows.png)
# Set QUORBIN_WINDOWS_BUILD_DIR to use a build that already exists.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$repo/docs/screenshot-windows.png}
case $output in /*) ;; *) output=$PWD/$output ;; esac

build=${QUORBIN_WINDOWS_BUILD_DIR:-}
if [[ -z $build ]]; then
    (cd "$repo" && cmake --preset windows >/dev/null && cmake --build --preset windows --target quorbin)
    build=$repo/build/windows
fi

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$(command -v "$candidate")
        break
    fi
done
server=/usr/lib/wine/wineserver64
command -v wineserver >/dev/null 2>&1 && server=wineserver

source "$repo/scripts/lib/xvfb-editor.sh"
start_xvfb

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-shot-prefix-XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-shot-drive-XXXXXX")
cleanup() {
    "$server" -k 2>/dev/null || true # a server that has ended has nothing to stop
    rm -rf "$WINEPREFIX" "$drive"
    stop_xvfb_editor
}
trap cleanup EXIT

"$wine" wineboot --init >/dev/null 2>&1 || true # it reports the missing Mono and Gecko
cp "$repo/samples/win98/MSDOS.SYS" "$drive/MSDOS.SYS"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/q:"
# A desktop a little larger than the window, in the colours of the classic look.
program="Z:${build//\//\\}\\win32\\quorbin.exe" # the Unix root is Wine's drive Z:
"$wine" explorer /desktop=Quorbin,720x440 "$program" 'Q:\' >/dev/null 2>&1 &
editor_pid=$!
desktop=$(timeout 60 xdotool search --sync --onlyvisible --name 'Quorbin' | head -n 1)
sleep 8 # let the program start and paint
mkdir -p "$(dirname "$output")"
import -window "$desktop" "$output"
echo "saved $output"
