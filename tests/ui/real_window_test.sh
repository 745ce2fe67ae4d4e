#!/usr/bin/env bash
# The real program in a real X window on a scratch copy of the sample drive:
# Enter presses OK, the program saves and ends, and the disk shows the saved
# file and both copies.
#   real_window_test.sh PROGRAM SAMPLE_MSDOS_SYS
# Exit status 77 (skipped) only when there is no Xvfb to run it in.
set -euo pipefail

program=$1
sample=$2

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (Debian package xvfb): skipped"
    exit 77
fi

source "$(dirname "$0")/../../scripts/lib/xvfb-editor.sh"
start_xvfb
start_editor "$program" "$sample"
# No window manager runs here to give the window the keyboard.
xdotool windowfocus --sync "$window"
xdotool key Return

for _ in $(seq 300); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
done
status=0
wait "$editor_pid" || status=$?
editor_pid=
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
((status == 0)) || fail "the program ended with status $status"

cmp -s "$sample" "$scratch/MSDOS.BAK" || fail "MSDOS.BAK is not the file as start-up found it"
cmp -s "$sample" "$scratch/MSDOS.INI" || fail "MSDOS.INI is not the file as it was before the save"
saved=$(tr -d '\r' <"$scratch/MSDOS.SYS")
# The sample sets three keys; the save writes all eleven, the others as the
# window showed their load defaults.
for line in BootMulti=1 BootKeys=1 BootGUI=1 Logo=1 DoubleBuffer=1 BootDelay=2 BootMenu=0 \
    BootMenuDelay=30 BootWarn=1 Network=0 BootMenuDefault=1 AutoScan=1 WinVer=4.10.2222; do
    grep -qx "$line" <<<"$saved" || fail "MSDOS.SYS lacks the line $line"
done
grep -q $'\r$' "$scratch/MSDOS.SYS" || fail "MSDOS.SYS lost its CRLF line ends"

if ((failures)); then
    echo "0 passed, 1 failed"
    exit 1
fi
echo "1 passed, 0 failed"
