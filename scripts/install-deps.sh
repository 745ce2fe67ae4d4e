#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorbin need, and
# nothing when they are all there already.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev
    # tests, fuzzing and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev libx11-dev libxdamage-dev
    # the core's Windows build, and its tests under Wine
    g++-mingw-w64-x86-64-posix wine64
    # the editor in a real window, and its screenshot
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra
    # disk images: mtools for their FAT volumes, QEMU's tools and FUSE for
    # qcow2, VDI, VMDK and VHD, dosfstools for the test images
    mtools dosfstools qemu-utils qemu-system-common fuse3
    # its keyboard under a window manager, read back through its accessibility interface
    openbox dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
    # the FAT attribute test in a small virtual machine
    qemu-system-x86 linux-image-cloud-amd64 busybox-static cpio
    # the Debian package and the checkers of the installed files
    dpkg-dev file lintian desktop-file-utils appstream groff-base librsvg2-bin
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
