#!/usr/bin/env bash
# quorbin.exe under Wine on a virtual X display: the Note window carries the
# program's icon, as the main window does, not Wine's default one. The icons
# are compared as Wine hands them to X; a Windows program cannot read another
# program's icon under Wine.
#   note_icon_test.sh QUORBIN_EXE SAMPLE_MSDOS_SYS
# Exit status 77 (skipped) only when there is no Xvfb to run it in.
set -euo pipefail

program=$1
sample=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done

source "$here/../../scripts/lib/xvfb-editor.sh"
start_xvfb
export QUORBIN_XVFB_DISPLAY=$DISPLAY
export QUORBIN_WINE_DISPLAY_PREFIX=${QUORBIN_WINE_DISPLAY_PREFIX:-$(mktemp -d "${TMPDIR:-/tmp}/quorbin-icon-prefix-XXXXXX")}
scratch=$(mktemp -d)
cp "$sample" "$scratch/MSDOS.SYS"
stop_wine() {
    for server in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        if command -v "$server" >/dev/null 2>&1; then
            # A server that has already ended has nothing to stop.
            WINEPREFIX=$QUORBIN_WINE_DISPLAY_PREFIX "$server" -k 2>/dev/null || true
            break
        fi
    done
    stop_xvfb_editor
}
trap stop_wine EXIT

# The Unix root is Wine's drive Z:.
"$here/wine-display-run.sh" "$program" "Z:${scratch//\//\\}" &
editor_pid=$!
main=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quorbin$' | head -n 1)
# No window manager runs here to give the window the keyboard.
xdotool windowfocus --sync "$main"
xdotool key --window "$main" alt+n
note=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form2$' | head -n 1)

# The icons' sizes and pixels as numbers, not xprop's drawing of them.
icon_of() { xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //'; }
main_icon=$(icon_of "$main")
note_icon=$(icon_of "$note")
failures=0
if [[ $main_icon != [0-9]* ]]; then
    echo "FAILED: the main window has no icon: $main_icon"
    failures=1
elif [[ $note_icon != "$main_icon" ]]; then
    echo "FAILED: the Note window's icon is not the main window's"
    failures=1
fi
if ((failures)); then
    echo "0 passed, 1 failed"
    exit 1
fi
echo "1 passed, 0 failed"
