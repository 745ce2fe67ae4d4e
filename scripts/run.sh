#!/usr/bin/env bash
# Installs what the editor needs (Debian 12), builds it and opens it.
#   scripts/run.sh [DRIVE]
# DRIVE is the folder that holds MSDOS.SYS (or that file). Without it the
# editor opens on a scratch copy of the sample Windows 98 drive in samples/,
# so nothing of yours is touched; the folder is printed for a look afterwards.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh" build run

(cd "$repo" && cmake --preset run >/dev/null && cmake --build --preset run)

if (($#)); then
    drive=$1
else
    drive=$(mktemp -d)
    cp "$repo/samples/win98/MSDOS.SYS" "$drive/"
    echo "Editing a scratch copy of the sample drive: $drive"
fi
exec "$repo/build/run/app/quorbin" "$drive"
