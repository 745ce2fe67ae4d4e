#!/usr/bin/env bash
# Runs one Windows program under Wine with an X display, for tests of real
# windows: wine-display-run.sh program.exe [arguments...]
# The display is QUORBIN_XVFB_DISPLAY when set (scripts/test-windows.sh starts
# one Xvfb for the whole run), else an Xvfb of this run's own. The windows
# live in a Wine prefix of their own: its desktop stays tied to one display.
# Drive Q: is a scratch folder, as tests/windows/wine-run.sh makes it.
# Exit status 77 (skipped) only when there is no Xvfb to run it in.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
QUORBIN_WINE_DISPLAY=${QUORBIN_XVFB_DISPLAY:-}
if [ -z "$QUORBIN_WINE_DISPLAY" ]; then
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is not installed (Debian package xvfb): skipped"
        exit 77
    fi
    source "$here/../../scripts/lib/xvfb-editor.sh"
    start_xvfb
    QUORBIN_WINE_DISPLAY=$DISPLAY
    # A desktop made for this display must not outlive it.
    own_display=1
fi
export QUORBIN_WINE_DISPLAY
export WINEPREFIX="${QUORBIN_WINE_DISPLAY_PREFIX:-${TMPDIR:-/tmp}/quorbin-wine-display-$(id -u)}"

status=0
"$here/../windows/wine-run.sh" "$@" || status=$?
if [ -n "${own_display:-}" ]; then
    for server in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        if command -v "$server" >/dev/null 2>&1; then
            "$server" -k 2>/dev/null || true # a server that has ended has nothing to stop
            break
        fi
    done
fi
exit "$status"
