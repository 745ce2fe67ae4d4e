#!/usr/bin/env bash
# Makes the seed images of the FAT volume fuzz target: tiny FAT12 volumes
# (a few KB each) holding the store's files in the shapes that matter.
# Needs dosfstools and mtools; run once, the images are kept in the corpus.
set -euo pipefail
out=${1:-$(dirname "$0")/corpus/fat_volume}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'mtools_skip_check=0\nmtools_no_vfat=0\n' >"$work/mtoolsrc"
export HOME=$work MTOOLSRC=$work/mtoolsrc LC_ALL=C TZ=UTC
mkfs=/usr/sbin/mkfs.fat
put() { # image name bytes
    head -c "$3" /dev/zero | tr '\0' 'x' >"$work/file"
    timeout 30 mcopy -o -i "$1" "$work/file" "::/$2"
}

# 512-byte clusters; the system file in pieces around a deleted file.
rm -f "$out/fragmented"; "$mkfs" -a -C -F 12 -s 1 -r 16 "$out/fragmented" 36 >/dev/null
put "$out/fragmented" IO.SYS 700
put "$out/fragmented" GAP.DAT 600
put "$out/fragmented" COMMAND.COM 300
timeout 30 mdel -i "$out/fragmented" ::/GAP.DAT
put "$out/fragmented" MSDOS.SYS 1700
timeout 30 mattrib -i "$out/fragmented" +r +h +s ::/MSDOS.SYS

# Long names around the files, a waiting file and a temporary one.
rm -f "$out/leftovers"; "$mkfs" -a -C -F 12 -s 2 -r 32 "$out/leftovers" 40 >/dev/null
put "$out/leftovers" "A long name.txt" 100
put "$out/leftovers" "~Msdos.Sys" 900
put "$out/leftovers" MSDOS.BAK 500
put "$out/leftovers" "~QB1A2B3.TMP" 1200

# 1024-byte sectors, one FAT.
rm -f "$out/one-fat"; "$mkfs" -a -C -F 12 -S 1024 -s 1 -f 1 -r 32 "$out/one-fat" 48 >/dev/null
put "$out/one-fat" MSDOS.SYS 2500

# Nothing in it yet.
rm -f "$out/empty"; "$mkfs" -a -C -F 12 -s 4 -r 16 "$out/empty" 36 >/dev/null
