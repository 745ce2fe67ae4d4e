#!/usr/bin/env bash
# Builds in release mode, runs the benchmarks and prints one table: each row
# a measure paired round by round with its yardstick, the medians of both,
# and the ratio within each round as min / median / max.
#   bench/run.sh [ROUNDS]   ROUNDS of start-up and of the image rows (default 15;
#                           31 or more for a table worth keeping)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}

scripts/install-deps.sh
command -v python3 >/dev/null || { apt-get update -qq && apt-get install -y -qq python3; }

cmake --preset release >/dev/null
cmake --build --preset release --target quorbin store_bench set_bench image_bench startup_probe \
    label_window x_window >/dev/null

work=$(mktemp -d)
source scripts/lib/xvfb-editor.sh
trap 'stop_xvfb_editor; rm -rf "$work"' EXIT
release=build/release

# Rows: tab-separated measure, figures, ratio min / median / max, target.
rows=$work/rows.tsv
"$release/bench/store_bench" --benchmark_format=json --benchmark_out="$work/store.json" >/dev/null
python3 bench/table.py --rows-of "$work/store.json" >>"$rows"
"$release/bench/set_bench" >>"$rows"
"$release/bench/image_bench" "$rounds" >>"$rows"

start_xvfb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/drive"
cp samples/win98/MSDOS.SYS "$work/drive/"
"$release/bench/startup_probe" "$rounds" \
    editor - "$release/app/quorbin" "$work/drive" -- \
    "Qt window with one label, the editor's size" 1.1 "$release/bench/label_window" --editor-size -- \
    "Qt window with one label, sized by it" - "$release/bench/label_window" -- \
    "plain X window" - "$release/bench/x_window" >>"$rows"

python3 bench/table.py "$rows"
echo
echo "$(nproc) cores, $(uname -r), $(findmnt -no FSTYPE -T "$work") under $work; start-up on Xvfb" \
    "without a window manager, $rounds rounds."
