#!/usr/bin/env bash
# Runs a statically linked test program inside a small virtual machine (the
# distribution's cloud kernel, busybox, QEMU without KVM), in one boot:
#   - the store on a FAT image mounted as vfat, checked from outside with
#     mtools afterwards;
#   - images handed between Quorbin and the kernel's vfat driver
#     (kernel_exchange.h): the host program saves into fresh FAT12, FAT16
#     and FAT32 images, the kernel reads them and writes a system file of
#     its own; at the machine's signal the host program reads that and saves
#     over it, then tells the machine to go on, and the kernel reads the save.
#   run_in_vm.sh TEST_PROGRAM HOST_PROGRAM SYSTEM_FILE
# Exit status 77 (skipped) when the kernel or QEMU is missing.
set -euo pipefail

program=$1
host_program=$2
sample=$3
readonly modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_blk fat vfat nls_cp437 nls_ascii"
readonly vm_seconds=600
readonly host_turn_marker=quorbin-vm-host-turn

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
mkdir -p "$root/typical"
cp "$sample" "$root/typical/MSDOS.SYS"

# Quorbin's first turn: the exchanged images, made and saved into.
images=$work/exchange
mkdir -p "$images"
QUORBIN_EXCHANGE_IMAGES=$images TMPDIR=$work GTEST_COLOR=no "$host_program" \
    --gtest_filter='Volumes/HostExchange.QuorbinSavesIntoAFreshImage/*'
exchanged=$(cd "$images" && ls -- *.img | sed 's/\.img$//' | sort | tr '\n' ' ')
if [ -z "$exchanged" ]; then
    echo "FAIL: the host program made no image to exchange"
    exit 1
fi
# QEMU takes no lock on them: the host opens them while the machine runs.
drives=()
for name in $exchanged; do
    drives+=(-drive "file=$images/$name.img,format=raw,if=virtio,file.locking=off")
done

cat >"$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin GTEST_COLOR=no
mkdir -p /proc /sys /dev /mnt /exchange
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
    TMPDIR=/mnt/TMP QUORBIN_FAT_FOLDER=/mnt /test-program --gtest_filter='FatVolume.*'
    echo "quorbin-vm-status store \$?"
    umount /mnt
else
    echo "quorbin-vm-status store mount-failed"
fi
# The exchanged volumes, vdb onwards in the order given.
mount_exchanged() {
    letter=b
    for name in $exchanged; do
        mkdir -p /exchange/\$name
        mount -t vfat -o iocharset=ascii,codepage=437 /dev/vd\$letter /exchange/\$name ||
            echo "quorbin-vm-status mount-\$name failed"
        letter=\$(echo \$letter | tr 'a-y' 'b-z')
    done
}
umount_exchanged() {
    for name in $exchanged; do
        umount /exchange/\$name || echo "quorbin-vm-status umount-\$name failed"
    done
}
exchange_step() {
    QUORBIN_EXCHANGE_FOLDER=/exchange QUORBIN_TYPICAL_FILE=/typical/MSDOS.SYS \
        /test-program --gtest_filter="Volumes/KernelExchange.\$2/*"
    echo "quorbin-vm-status \$1 \$?"
}
mount_exchanged
exchange_step kernel-reads ReadsWhatQuorbinSaved
exchange_step kernel-writes WritesASystemFileOfItsOwn
umount_exchanged
# The host's turn: nothing of the volumes may stay cached in here.
echo 3 >/proc/sys/vm/drop_caches
echo "$host_turn_marker"
read -r answer </dev/console
echo "the host answered: \$answer"
mount_exchanged
exchange_step kernel-reads-over ReadsQuorbinsSaveOverItsOwnFile
umount_exchanged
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
# The machine's console input comes from a pipe held open here, so that the
# host can answer once its turn is done.
mkfifo "$work/console-in"
exec 3<>"$work/console-in"
timeout "$vm_seconds" qemu-system-x86_64 -accel tcg -cpu max -m 256 -nographic -no-reboot \
    -nodefaults -serial stdio -kernel "$kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 panic=-1 quiet no_timer_check" \
    -drive "file=$image,format=raw,if=virtio" "${drives[@]}" <&3 |
    stdbuf -o0 tr -d '\r' | tee "$work/console" &
machine=$!
host_status=not-reached
while kill -0 "$machine" 2>/dev/null; do
    if grep -q "^$host_turn_marker\$" "$work/console"; then
        echo "host's turn after $(($(date +%s) - started)) s"
        host_status=0
        QUORBIN_EXCHANGE_IMAGES=$images TMPDIR=$work GTEST_COLOR=no "$host_program" \
            --gtest_filter='Volumes/HostExchange.QuorbinReadsTheKernelsFileAndSavesOverIt/*' ||
            host_status=$?
        echo go >&3
        break
    fi
    sleep 1
done
wait "$machine" || true
exec 3>&-
echo "virtual machine: $(($(date +%s) - started)) s"

failed=0
for step in store kernel-reads kernel-writes kernel-reads-over; do
    status=$(sed -n "s/^quorbin-vm-status $step //p" "$work/console" | tail -n 1)
    if [ "$status" != 0 ]; then
        echo "FAIL: the step '$step' inside the virtual machine ended with '${status:-nothing}'"
        failed=1
    fi
done
if grep '^quorbin-vm-status .* failed$' "$work/console"; then
    failed=1
fi
if [ "$host_status" != 0 ]; then
    echo "FAIL: the host's turn ended with '$host_status'"
    failed=1
fi
# Each exchange step ran every volume: a filter that matched nothing passes.
volumes=$(echo $exchanged | wc -w)
passed=$(grep -c '^\[       OK \] Volumes/KernelExchange\.' "$work/console" || true)
if [ "$passed" != $((3 * volumes)) ]; then
    echo "FAIL: $passed exchange checks passed inside the virtual machine, not $((3 * volumes))"
    failed=1
fi

# From outside, with mtools: the saved file, its attributes, its copies.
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
