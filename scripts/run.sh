#!/usr/bin/env bash
# Installs what the editor needs (Debian 12), builds it and opens it.
#   scripts/run.sh [DRIVE]
# DRIVE is the folder that holds MSDOS.SYS (or that file). Without it the
# editor opens on a scratch copy of the sample Windows 98 drive in samples/,
# so nothing of yours is touched; the folder is printed for a look afterwards.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
packages=(cmake ninja-build g++ qt6-base-dev libgtest-dev fonts-dejavu-extra)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing ${missing[*]}"
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

(cd "$repo" && cmake --preset dev -DQUORBIN_BUILD_UI=ON >/dev/null &&
    cmake --build --preset dev --target quorbin)

if (($#)); then
    drive=$1
else
    drive=$(mktemp -d)
    cp "$repo/samples/win98/MSDOS.SYS" "$drive/"
    echo "Editing a scratch copy of the sample drive: $drive"
fi
exec "$repo/build/dev/app/quorbin" "$drive"
