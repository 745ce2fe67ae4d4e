#!/usr/bin/env bash
# quorbin.exe under Wine on disk images made here on the Linux side: a FAT16
# partition behind a partition table (mkfs.fat, MSDOS.SYS put in by mtools),
# in every format of the table below (qemu-img). Each format whose kind the
# table of formats calls the program's own (own_image_kinds.exe lists them):
# --show prints what it prints for a folder and changes no byte; --set
# writes what it writes into a folder, with both copies and the protection,
# on a volume that fsck.fat finds clean; --show-copy and --restore undo the
# save. Every other format is refused naming the format, the image kept as
# it was, and the run says that its saves were skipped and why. A
# streamOptimized VMDK, and a qcow2 with an internal snapshot, are shown and
# their --set refused, unchanged. Then the real window opens a raw image, a
# dynamic VHD, a qcow2, a dynamic VDI and a sparse VMDK and saves with Enter
# (the formats this build refuses skipped by window_tests.exe, saying so,
# and refused in a box there), and the file chooser picks an image (window_tests.exe, its tests named WindowsImage*);
# the images are read back with mtools.
#   image_test.sh QUORBIN_EXE WINDOW_TESTS_EXE OWN_IMAGE_KINDS_EXE SAMPLE_MSDOS_SYS
# Exit status 77 (skipped) only when a tool to make the images is missing.
set -euo pipefail

program=$1
window_tests=$2
own_kinds_program=$3
sample=$4
here=$(cd "$(dirname "$0")" && pwd)

for tool in mkfs.fat fsck.fat mcopy mtype mattrib qemu-img; do
    if ! command -v "$tool" >/dev/null && ! [ -x "/usr/sbin/$tool" ] && ! [ -x "/sbin/$tool" ]; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
export PATH=$PATH:/usr/sbin:/sbin

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-image-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# mtools and qemu-img without the user's configuration.
export HOME=$scratch/home LC_ALL=C TZ=UTC
mkdir "$HOME"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The Unix root is Wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start=63
sectors=65536 # 32 MiB
volume_offset=$((start * 512))

# One FAT16 partition, active, at sector 63 of a raw image.
make_raw() {
    local image=$1
    truncate -s $(((start + sectors) * 512)) "$image"
    mkfs.fat -F 16 -h "$start" --offset="$start" "$image" $((sectors / 2)) >/dev/null
    # The partition table: status, type 06 (FAT16), first sector and count.
    printf '\x80\x00\x00\x00\x06\x00\x00\x00\x3f\x00\x00\x00\x00\x00\x01\x00' |
        dd of="$image" bs=1 seek=446 conv=notrunc status=none
    printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
    mcopy -i "$image@@$volume_offset" "$sample" ::/MSDOS.SYS
    mattrib -i "$image@@$volume_offset" +r +h +s ::/MSDOS.SYS
}

# The formats: the name used here, the kind of file as the table of formats
# names it (and as messages name the format), the file's ending, and
# qemu-img convert's options that make it from a raw disk.
formats=(
    "raw|raw|img|"
    "fixed-vhd|VHD|vhd|-O vpc -o subformat=fixed"
    "dynamic-vhd|VHD|vhd|-O vpc -o subformat=dynamic"
    "dynamic-vdi|VDI|vdi|-O vdi"
    "fixed-vdi|VDI|vdi|-O vdi -o static=on"
    "qcow2|qcow2|qcow2|-O qcow2"
    "sparse-vmdk|VMDK|vmdk|-O vmdk -o subformat=monolithicSparse"
    "vhdx|VHDX|vhdx|-O vhdx"
)
format_field() { # format field-number (2 kind, 3 ending, 4 options)
    local row
    for row in "${formats[@]}"; do
        [ "${row%%|*}" = "$1" ] && { cut -d'|' -f"$2" <<<"$row"; return; }
    done
    echo "no format $1 in the table" >&2
    exit 1
}

# The image in `format` made from the raw one.
make_image() {
    local format=$1 image=$2 options
    options=$(format_field "$format" 4)
    if [ -z "$options" ]; then
        cp "$scratch/master.img" "$image"
    else
        # shellcheck disable=SC2086 # the options are words
        qemu-img convert -f raw $options "$scratch/master.img" "$image"
    fi
}

# Whether the kind is the program's own in this build's table of formats.
is_own_kind() { grep -qxF "$1" "$scratch/own-kinds"; }

# The raw bytes of an image, for mtools and fsck.fat.
raw_of() {
    local image=$1
    case $image in
    *.img) echo "$image" ;;
    *)
        qemu-img convert -O raw "$image" "$image.raw"
        echo "$image.raw"
        ;;
    esac
}

# Runs quorbin.exe with its output in files; sets status.
run() {
    status=0
    "$here/../windows/wine-run.sh" "$program" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}

make_raw "$scratch/master.img"

"$here/../windows/wine-run.sh" "$own_kinds_program" | tr -d '\r' >"$scratch/own-kinds"
grep -qxF raw "$scratch/own-kinds" ||
    fail "own_image_kinds.exe listed: $(tr '\n' ' ' <"$scratch/own-kinds")"

# What a folder holding the same file gives, the reference for the images.
mkdir "$scratch/folder"
cp "$sample" "$scratch/folder/MSDOS.SYS"
run --show "$(windows_path "$scratch/folder")"
[ "$status" = 0 ] || fail "--show on the folder: status $status: $(cat "$scratch/err")"
cp "$scratch/out" "$scratch/shown"
grep -qx 'BootMulti=1' "$scratch/shown" || fail "--show on the folder printed: $(cat "$scratch/shown")"
run --set Logo=0 --set autoscan=2 "$(windows_path "$scratch/folder")"
[ "$status" = 0 ] || fail "--set on the folder: status $status: $(cat "$scratch/err")"

# --show and --set on each image this program reads itself; the others
# refused, naming the format, and kept as they were.
for row in "${formats[@]}"; do
    format=${row%%|*}
    kind=$(format_field "$format" 2)
    image=$scratch/$format.$(format_field "$format" 3)
    make_image "$format" "$image"
    cp "$image" "$scratch/before"
    if ! is_own_kind "$kind"; then
        echo "skipped saving into $format: $kind is not the program's own in this build's" \
            "table of formats, so quorbin.exe refuses it (checked)"
        for mode in --show "--set Logo=0"; do
            # shellcheck disable=SC2086 # the mode is two words
            run $mode "$(windows_path "$image")"
            [ "$status" = 2 ] || fail "$mode on $format: status $status"
            grep -q "is a $kind image, which this program opens only on Linux" "$scratch/err" ||
                fail "$mode on $format said: $(cat "$scratch/err")"
            cmp -s "$image" "$scratch/before" || fail "$mode changed the $format image"
        done
        continue
    fi

    run --show "$(windows_path "$image")"
    [ "$status" = 0 ] || fail "--show on $format: status $status: $(cat "$scratch/err")"
    cmp -s "$scratch/out" "$scratch/shown" || fail "--show on $format printed: $(cat "$scratch/out")"
    [ ! -s "$scratch/err" ] || fail "--show on $format said: $(cat "$scratch/err")"
    cmp -s "$image" "$scratch/before" || fail "--show changed the $format image"

    run --set BootMenuDefault=x "$(windows_path "$image")"
    [ "$status" = 2 ] || fail "a bad value on $format: status $status"
    cmp -s "$image" "$scratch/before" || fail "a bad value changed the $format image"

    run --set Logo=0 --set autoscan=2 "$(windows_path "$image")"
    [ "$status" = 0 ] || fail "--set on $format: status $status: $(cat "$scratch/err")"
    [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] ||
        fail "--set on $format said: $(cat "$scratch/out" "$scratch/err")"
    raw=$(raw_of "$image")
    volume="$raw@@$volume_offset"
    mtype -i "$volume" ::/MSDOS.SYS >"$scratch/saved" || fail "no MSDOS.SYS in $format"
    cmp -s "$scratch/saved" "$scratch/folder/MSDOS.SYS" ||
        fail "--set on $format saved: $(cat "$scratch/saved")"
    for copy in MSDOS.BAK MSDOS.INI; do
        mtype -i "$volume" "::/$copy" >"$scratch/copy" || fail "no $copy in $format"
        cmp -s "$scratch/copy" "$sample" || fail "$copy in $format is not the file as it was"
    done
    attributes=$(mattrib -X -i "$volume" ::/MSDOS.SYS)
    [[ $attributes == ASHR ]] || fail "MSDOS.SYS in $format: '$attributes'"
    dd if="$raw" of="$scratch/volume" bs=512 skip="$start" status=none
    fsck.fat -n "$scratch/volume" >"$scratch/fsck" 2>&1 || fail "fsck.fat on $format: $(cat "$scratch/fsck")"

    # The save undone: MSDOS.INI back as MSDOS.SYS, the saved text kept as
    # MSDOS.INI, the protection set again.
    run --show-copy msdos.ini "$(windows_path "$image")"
    [ "$status" = 0 ] && cmp -s "$scratch/out" "$sample" ||
        fail "--show-copy on $format: status $status: $(cat "$scratch/err")"
    run --restore MSDOS.INI "$(windows_path "$image")"
    [ "$status" = 0 ] || fail "--restore on $format: status $status: $(cat "$scratch/err")"
    raw=$(raw_of "$image")
    mtype -i "$volume" ::/MSDOS.SYS >"$scratch/restored" || fail "no MSDOS.SYS in $format"
    cmp -s "$scratch/restored" "$sample" || fail "--restore on $format: $(cat "$scratch/restored")"
    mtype -i "$volume" ::/MSDOS.INI >"$scratch/copy" || fail "no MSDOS.INI in $format"
    cmp -s "$scratch/copy" "$scratch/saved" || fail "--restore on $format kept: $(cat "$scratch/copy")"
    attributes=$(mattrib -X -i "$volume" ::/MSDOS.SYS)
    [[ $attributes == ASHR ]] || fail "MSDOS.SYS in $format after --restore: '$attributes'"
done

# A streamOptimized VMDK is read by the program itself, and only read:
# --show prints what it prints for the folder, --set is refused, and the
# file keeps every byte.
image=$scratch/win98-stream.vmdk
qemu-img convert -f raw -O vmdk -o subformat=streamOptimized "$scratch/master.img" "$image"
cp "$image" "$scratch/before"
run --show "$(windows_path "$image")"
[ "$status" = 0 ] || fail "--show on a streamOptimized VMDK: status $status: $(cat "$scratch/err")"
cmp -s "$scratch/out" "$scratch/shown" ||
    fail "--show on a streamOptimized VMDK printed: $(cat "$scratch/out")"
run --set Logo=0 "$(windows_path "$image")"
[ "$status" = 1 ] || fail "--set on a streamOptimized VMDK: status $status"
grep -q "is a streamOptimized VMDK, which is read here but written by neither" "$scratch/err" ||
    fail "--set on a streamOptimized VMDK said: $(cat "$scratch/err")"
cmp -s "$image" "$scratch/before" || fail "a streamOptimized VMDK changed"

# A qcow2 with an internal snapshot is read by the program itself; writing
# it is left to QEMU's view, which only Linux has, so here --set is refused
# naming the snapshot, and the file keeps every byte.
image=$scratch/win98-snapshot.qcow2
qemu-img convert -f raw -O qcow2 "$scratch/master.img" "$image"
qemu-img snapshot -c before-save "$image"
cp "$image" "$scratch/before"
run --show "$(windows_path "$image")"
[ "$status" = 0 ] || fail "--show on a qcow2 with a snapshot: status $status: $(cat "$scratch/err")"
cmp -s "$scratch/out" "$scratch/shown" ||
    fail "--show on a qcow2 with a snapshot printed: $(cat "$scratch/out")"
run --set Logo=0 "$(windows_path "$image")"
[ "$status" = 1 ] || fail "--set on a qcow2 with a snapshot: status $status"
grep -q "can only be read: it holds 1 internal snapshot" "$scratch/err" ||
    fail "--set on a qcow2 with a snapshot said: $(cat "$scratch/err")"
cmp -s "$image" "$scratch/before" || fail "a refused --set changed the qcow2 with a snapshot"

# A partition the image does not have: nothing to edit.
run --partition 2 --show "$(windows_path "$scratch/raw.img")"
[ "$status" = 2 ] && grep -q "partition 2" "$scratch/err" ||
    fail "--partition 2 of a one-partition image: status $status: $(cat "$scratch/err")"

# The real window: window_tests.exe opens these, through the command line or
# the file chooser, and saves with Enter; those it must refuse are refused.*.
window_formats=(raw dynamic-vhd qcow2 dynamic-vdi sparse-vmdk)
mkdir "$scratch/window"
for format in "${window_formats[@]}"; do
    image=$scratch/window/win98.$(format_field "$format" 3)
    make_image "$format" "$image"
    cp "$image" "$scratch/$format.window-before"
done
make_image raw "$scratch/window/chosen.img" # picked in the file chooser, kept as it is
for format in qcow2 sparse-vmdk vhdx; do
    make_image "$format" "$scratch/window/refused.$(format_field "$format" 3)"
done
window_status=0
QUORBIN_TEST_IMAGES=$(windows_path "$scratch/window") "$here/wine-display-run.sh" \
    "$window_tests" --gtest_filter='*WindowsImage*' || window_status=$?
if [ "$window_status" = 77 ]; then
    echo "the window's part is skipped: no Xvfb"
elif [ "$window_status" != 0 ]; then
    fail "the window tests on images failed ($window_status)"
else
    for format in "${window_formats[@]}"; do
        kind=$(format_field "$format" 2)
        image=$scratch/window/win98.$(format_field "$format" 3)
        if ! is_own_kind "$kind"; then
            cmp -s "$image" "$scratch/$format.window-before" ||
                fail "the window changed $image, which this build refuses"
            echo "skipped the window's save into $format: this build refuses $kind on Windows"
            continue
        fi
        raw=$(raw_of "$image")
        volume="$raw@@$volume_offset"
        mtype -i "$volume" ::/MSDOS.SYS >"$scratch/saved"
        grep -q $'^BootMulti=0\r$' "$scratch/saved" || fail "the window's save in $image: $(cat "$scratch/saved")"
        grep -q $'^AutoScan=1\r$' "$scratch/saved" || fail "the window's save lost AutoScan in $image"
        for copy in MSDOS.BAK MSDOS.INI; do
            mtype -i "$volume" "::/$copy" >"$scratch/copy" || fail "no $copy in $image"
            cmp -s "$scratch/copy" "$sample" || fail "$copy in $image is not the file as it was"
        done
        attributes=$(mattrib -X -i "$volume" ::/MSDOS.SYS)
        [[ $attributes == ASHR ]] || fail "MSDOS.SYS in $image: '$attributes'"
    done
fi

if [ "$failures" != 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all image checks passed"
