#!/usr/bin/env bash
# Builds in release mode, runs the store benchmarks and the start-up probe
# (under Xvfb), and prints one table of figures and targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
command -v python3 >/dev/null || { apt-get update -qq && apt-get install -y -qq python3; }

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d)
source scripts/lib/xvfb-editor.sh
trap 'stop_xvfb_editor; rm -rf "$work"' EXIT

build/release/bench/store_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/store.json" >/dev/null

start_xvfb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/drive"
cp samples/win98/MSDOS.SYS "$work/drive/"
runs=15
# A first start of each warms the disk cache for both alike.
build/release/bench/startup_probe 1 build/release/app/quorbin "$work/drive" >/dev/null
build/release/bench/startup_probe 1 build/release/bench/bare_window >/dev/null
build/release/bench/startup_probe 1 build/release/bench/label_window >/dev/null
editor=$(build/release/bench/startup_probe "$runs" build/release/app/quorbin "$work/drive")
bare=$(build/release/bench/startup_probe "$runs" build/release/bench/bare_window)
label=$(build/release/bench/startup_probe "$runs" build/release/bench/label_window)

python3 bench/table.py "$work/store.json" "$editor" "$bare" "$label"
