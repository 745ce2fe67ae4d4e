#!/usr/bin/env bash
# Runs one Windows test program under Wine, the way CTest calls an emulator:
#   wine-run.sh program.exe [arguments...]
# Drive Q: is a fresh scratch folder for this run only, so that the tests work
# on a drive root without touching C:\. The marker file Q:\QUORBIN.DRV tells
# the tests that they are on such a scratch drive.
#
# WINEPREFIX may name a prefix made beforehand (scripts/test-windows.sh makes
# one in a temporary folder); without it, one is made once under $TMPDIR.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$(command -v "$candidate")
        break
    fi
done
if [ -z "$wine" ]; then
    echo "$0: Wine is not installed (Debian package wine64)" >&2
    exit 2
fi

export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, and no window of any kind unless a
# display is asked for (tests/win32/wine-display-run.sh).
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
if [ -n "${QUORBIN_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$QUORBIN_WINE_DISPLAY
else
    unset DISPLAY
fi
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/quorbin-wine-$(id -u)}"

mkdir -p "$WINEPREFIX"
# The prefix has one Q: drive: test programs that CTest runs side by side
# take turns, and the first one makes the prefix.
exec 8>"$WINEPREFIX.lock"
flock 8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 8>&-
fi

drive=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-drive-XXXXXX")
cleanup() {
    rm -f "$WINEPREFIX/dosdevices/q:"
    rm -rf "$drive"
}
trap cleanup EXIT

printf 'Scratch drive of the Quorbin tests\r\n' >"$drive/QUORBIN.DRV"
# Links for the test of the copies, made before the program starts (Wine 8's
# CreateSymbolicLinkW makes none; the other link tests start /bin/ln, see
# unix_side.h): the copies in Q:\LINKS point at Q:\PRECIOUS.TXT.
mkdir "$drive/LINKS"
printf 'must stay' >"$drive/PRECIOUS.TXT"
ln -s ../PRECIOUS.TXT "$drive/LINKS/MSDOS.BAK"
ln -s ../PRECIOUS.TXT "$drive/LINKS/MSDOS.INI"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/q:"

status=0
# The lock stays with this shell, not with a wineserver that outlives it.
"$wine" "$@" 8>&- || status=$?
exit "$status"
