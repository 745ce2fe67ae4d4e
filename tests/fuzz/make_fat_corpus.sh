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

# Folders in folders, beside the system file.
field() { # image offset width: a little-endian boot sector field
    od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '
}
first_cluster() { # image path
    timeout 30 mshowfat -i "$1" "::/$2" | sed 's/.*<\([0-9]*\).*/\1/'
}
# Points the entry in `slot` of the folder `folder` at `cluster`: a file
# cross-linked into the system file's chain, which no tool makes.
link_entry() { # image folder slot cluster
    local sector reserved fats fat_sectors root_entries data_start cluster_bytes at
    sector=$(field "$1" 11 2) reserved=$(field "$1" 14 2) fats=$(field "$1" 16 1)
    fat_sectors=$(field "$1" 22 2) root_entries=$(field "$1" 17 2)
    cluster_bytes=$((sector * $(field "$1" 13 1)))
    data_start=$(((reserved + fats * fat_sectors) * sector + root_entries * 32))
    at=$((data_start + ($(first_cluster "$1" "$2") - 2) * cluster_bytes + $3 * 32 + 26))
    printf "$(printf '\\x%02x\\x%02x' $(($4 & 255)) $(($4 >> 8)))" |
        dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}
folders() { # image
    rm -f "$1"; "$mkfs" -a -C -F 12 -s 1 -r 16 "$1" 40 >/dev/null
    put "$1" MSDOS.SYS 1700
    timeout 30 mmd -i "$1" ::/SUB ::/SUB/DEEP
    put "$1" SUB/NOTES.TXT 600
    put "$1" SUB/DEEP/README.TXT 900
    put "$1" IO.SYS 400
}
folders "$out/subfolders"
# A file in a folder whose chain is the system file's first two clusters
# (slot 3: after ".", ".." and DEEP).
folders "$out/cross-link-into-subfolder"
link_entry "$out/cross-link-into-subfolder" SUB 3 \
    "$(first_cluster "$out/cross-link-into-subfolder" MSDOS.SYS)"
# One two folders down, on the system file's last two clusters.
folders "$out/cross-link-deep-tail"
link_entry "$out/cross-link-deep-tail" SUB/DEEP 2 \
    $(($(first_cluster "$out/cross-link-deep-tail" MSDOS.SYS) + 2))
