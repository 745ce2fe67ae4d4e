#!/usr/bin/env bash
# Builds the page, opens it in headless Chromium on a scratch copy of the
# sample MSDOS.SYS and saves pictures of its window: docs/screenshot-web.png
# (the window), docs/screenshot-web-page.png (the whole page) and, beside the
# Qt window that scripts/screenshot.sh made, docs/screenshot-web-beside-qt.png.
#   scripts/screenshot-web.sh [QT_WINDOW.png]   (default: docs/screenshot.png)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
qt=${1:-$repo/docs/screenshot.png}
"$repo/scripts/web.sh" --build
"$repo/scripts/install-deps.sh" window

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$repo/samples/win98/MSDOS.SYS" "$scratch/"
/usr/bin/python3 "$repo/scripts/lib/page_screenshot.py" "$repo/build/web/page" "$scratch/MSDOS.SYS" \
    "$repo/docs/screenshot-web.png" "$repo/docs/screenshot-web-page.png"
# The Qt window on the left, the page's on the right, tops aligned.
convert "$qt" "$repo/docs/screenshot-web.png" -bordercolor '#008080' -border 8 -gravity north \
    -background '#008080' +append "$repo/docs/screenshot-web-beside-qt.png"
echo "saved $repo/docs/screenshot-web.png, screenshot-web-page.png and screenshot-web-beside-qt.png"
