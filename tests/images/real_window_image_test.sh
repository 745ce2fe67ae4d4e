#!/usr/bin/env bash
# The real program in a real X window on a disk image: a FAT16 partition at
# sector 63 behind an MBR, holding the sample system file. Enter saves into
# the image; Esc ends with MSDOS.SYS as it was.
#   real_window_image_test.sh PROGRAM SAMPLE_MSDOS_SYS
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

work=$(mktemp -d)
trap 'stop_xvfb_editor; rm -rf "$work"' EXIT
export HOME=$work # mtools and dosfstools without the user's configuration
image=$work/win98.img
sectors=65536 # 32 MB from sector 63
volume="$image@@$((63 * 512))"
truncate -s $(((63 + sectors) * 512)) "$image"
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# One active FAT16 entry at sector 63, and the boot signature.
{ printf '\x80\x00\x00\x00\x06\x00\x00\x00'; printf "$(le32 63)$(le32 $sectors)"; } |
    dd of="$image" bs=1 seek=446 conv=notrunc status=none
printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
mkfs.fat -F 16 -h 63 --offset=63 "$image" $((sectors / 2)) >/dev/null
mcopy -i "$volume" "$sample" ::/MSDOS.SYS
mattrib -i "$volume" +r +h +s ::/MSDOS.SYS

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Runs the editor on the image, presses KEY in its window, waits for it to end.
run_and_press() {
    "$program" "$image" &
    editor_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorbin$' | head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key "$1"
    for _ in $(seq 300); do
        kill -0 "$editor_pid" 2>/dev/null || break
        sleep 0.1
    done
    local status=0
    wait "$editor_pid" || status=$?
    editor_pid=
    ((status == 0)) || fail "$1: the program ended with status $status"
}

mtype -i "$volume" ::/MSDOS.SYS >"$work/before"
run_and_press Escape
mtype -i "$volume" ::/MSDOS.SYS | cmp -s - "$work/before" || fail "Esc changed MSDOS.SYS"
mtype -i "$volume" ::/MSDOS.BAK | cmp -s - "$sample" || fail "Esc: no MSDOS.BAK as found"
[[ -z $(mattrib -X -i "$volume" ::/MSDOS.SYS) ]] || fail "the start did not clear the protection"

run_and_press Return
saved=$(mtype -i "$volume" ::/MSDOS.SYS | tr -d '\r')
for line in BootMulti=1 BootKeys=1 BootGUI=1 Logo=1 DoubleBuffer=1 BootDelay=2 BootMenu=0 \
    BootMenuDelay=30 BootWarn=1 Network=0 BootMenuDefault=1 AutoScan=1 WinVer=4.10.2222; do
    grep -qx "$line" <<<"$saved" || fail "MSDOS.SYS lacks the line $line"
done
mtype -i "$volume" ::/MSDOS.INI | cmp -s - "$sample" || fail "MSDOS.INI is not the file before the save"
attributes=$(mattrib -X -i "$volume" ::/MSDOS.SYS)
[[ $attributes == ASHR ]] || fail "MSDOS.SYS has the attributes '$attributes', not ASHR"
names=$(mdir -a -b -i "$volume" ::/ | sort | tr '\n' ' ')
[[ $names == "::/MSDOS.BAK ::/MSDOS.INI ::/MSDOS.SYS " ]] || fail "the root holds $names"
dd if="$image" of="$work/volume" bs=512 skip=63 status=none
fsck.fat -n "$work/volume" >"$work/fsck" 2>&1 || fail "fsck.fat: $(cat "$work/fsck")"

if ((failures)); then
    echo "0 passed, 1 failed"
    exit 1
fi
echo "1 passed, 0 failed"
