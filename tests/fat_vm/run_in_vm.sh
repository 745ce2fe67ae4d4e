#!/usr/bin/env bash
# Runs a statically linked test program inside a small virtual machine (the
# distribution's cloud kernel, busybox, QEMU without KVM) on a FAT image
# mounted as vfat, then checks the image from outside with mtools.
#   run_in_vm.sh TEST_PROGRAM SYSTEM_FILE
# Exit status 77 (skipped) when the kernel or QEMU is missing.
set -euo pipefail

program=$1
sample=$2
readonly modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_blk fat vfat nls_cp437 nls_ascii"
readonly vm_seconds=240

kernel_version=$(find /lib/modules -mindepth 1 -maxdepth 1 -name '*-cloud-amd64' -printf '%f\n' |
    sort -V | tail -n 1)
kernel=/boot/vmlinuz-$kernel_version
if [ -z "$kernel_version" ] || [ ! -r "$kernel" ]; then
    echo "skipped: no cloud kernel (Debian package linux-image-cloud-amd64)"
    exit 77
fi
for tool in qemu-system-x86_64 busybox mkfs.vfat mcopy cpio; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-fat-vm-XXXXXX")
trap 'rm -rf "$work"' EXIT

# mtools reads only this empty configuration, never the user's.
export HOME=$work MTOOLSRC=$work/mtoolsrc MTOOLS_SKIP_CHECK=1
: >"$MTOOLSRC"

# The initramfs: busybox, the modules, the test program and its init.
root=$work/root
mkdir -p "$root/bin" "$root/modules"
cp "$(command -v busybox)" "$root/bin/busybox"
for module in $modules; do
    file=$(find "/lib/modules/$kernel_version/kernel" -name "$module.ko" -print -quit)
    if [ -z "$file" ]; then
        echo "the kernel $kernel_version has no module $module" >&2
        exit 1
    fi
    cp "$file" "$root/modules/"
done
cp "$program" "$root/test-program"
cat >"$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /mnt
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $modules; do
    insmod /modules/\$module.ko || echo "insmod \$module failed"
done
tries=0
while [ ! -b /dev/vda ] && [ \$tries -lt 50 ]; do
    sleep 0.1
    tries=\$((tries + 1))
done
if mount -t vfat -o iocharset=ascii,codepage=437 /dev/vda /mnt; then
    mkdir -p /mnt/TMP
    GTEST_COLOR=no TMPDIR=/mnt/TMP QUORBIN_FAT_FOLDER=/mnt /test-program
    echo "quorbin-vm-status \$?"
    umount /mnt
else
    echo "quorbin-vm-status mount-failed"
fi
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd"

# The FAT volume: the system file with read-only, hidden, system and archive.
image=$work/fat.img
mkfs.vfat -C -n QUORBIN "$image" 16384 >/dev/null
mcopy -i "$image" "$sample" ::MSDOS.SYS
mattrib -i "$image" +r +h +s +a ::MSDOS.SYS

started=$(date +%s)
timeout "$vm_seconds" qemu-system-x86_64 -accel tcg -cpu max -m 256 -nographic -no-reboot \
    -nodefaults -serial stdio -kernel "$kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 panic=-1 quiet no_timer_check" \
    -drive "file=$image,format=raw,if=virtio" </dev/null | tr -d '\r' | tee "$work/console"
echo "virtual machine: $(($(date +%s) - started)) s"

status=$(sed -n 's/^quorbin-vm-status //p' "$work/console" | tail -n 1)
if [ "$status" != 0 ]; then
    echo "FAIL: the test program inside the virtual machine ended with '${status:-nothing}'"
    exit 1
fi

# From outside, with mtools: the saved file, its attributes, its copies.
failed=0
check() {
    if ! "$@"; then
        echo "FAIL: $*"
        failed=1
    fi
}
attributes=$(mattrib -i "$image" ::MSDOS.SYS)
echo "mattrib: $attributes"
letters=${attributes%%::*}
check [ "${letters// /}" = "ASHR" ]
mtype -i "$image" ::MSDOS.SYS >"$work/MSDOS.SYS"
check grep -q $'^BootMenu=1\r$' "$work/MSDOS.SYS"
check grep -q $'^BootMenuDelay=7\r$' "$work/MSDOS.SYS"
for copy in MSDOS.BAK MSDOS.INI; do
    mtype -i "$image" "::$copy" >"$work/$copy"
    check cmp "$sample" "$work/$copy"
done
check [ -z "$(mdir -i "$image" -b :: | grep -i '~QB')" ]
exit $failed
