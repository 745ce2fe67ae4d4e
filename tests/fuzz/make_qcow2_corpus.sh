#!/usr/bin/env bash
# Makes the seed images of the qcow2 fuzz target: tiny qcow2 files (a few
# KB each) from qemu-img in the shapes that matter, some clusters written
# with qemu-io. Run once, the images are kept in the corpus.
set -euo pipefail
out=${1:-$(dirname "$0")/corpus/qcow2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work LC_ALL=C
mkdir -p "$out"
make() { # name options size
    rm -f "$out/$1"
    timeout 30 qemu-img create -q -f qcow2 -o "$2" "$out/$1" "$3"
}
write() { # name offset length
    timeout 30 qemu-io -f qcow2 -c "write -P 0x41 $2 $3" "$out/$1" >/dev/null
}

make empty-v3 cluster_size=512 64K
make written-v3 cluster_size=512 64K
write written-v3 0 1024
write written-v3 40000 600
make written-v2 compat=0.10,cluster_size=512 64K
write written-v2 1000 2000
make refcounts-1-bit cluster_size=512,refcount_bits=1 64K
write refcounts-1-bit 0 512
make refcounts-64-bits cluster_size=1K,refcount_bits=64 64K
write refcounts-64-bits 3000 700
make preallocated cluster_size=512,preallocation=metadata 8K
make lazy cluster_size=512,lazy_refcounts=on 16K
write lazy 512 512

# A compressed one, from a raw disk of some pattern.
head -c 8192 /dev/zero | tr '\0' 'q' >"$work/raw"
rm -f "$out/compressed"
timeout 30 qemu-img convert -q -c -f raw -O qcow2 -o cluster_size=512 "$work/raw" "$out/compressed"

# An internal snapshot: only read.
make snapshot cluster_size=512 16K
write snapshot 0 512
timeout 30 qemu-img snapshot -c s1 "$out/snapshot"
