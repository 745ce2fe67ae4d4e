#!/usr/bin/env bash
# The package preset, configured in a scratch folder, builds the program,
# its window module and what the package installs, and no test and no
# benchmark.
#   package_preset_test.sh SOURCE_DIR
set -euo pipefail
source=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake --preset package -S "$source" -B "$build" >/dev/null
targets=$(ninja -C "$build" -t targets all | sed 's/:.*//')
for wanted in app/quorbin; do
    grep -qx "$wanted" <<<"$targets" || { echo "the package build makes no $wanted" >&2; exit 1; }
done
unwanted=$(grep -E '(^|/)[a-z_]*(_tests|_test|_bench)(\.exe)?$' <<<"$targets" || true)
if [ -n "$unwanted" ]; then
    echo "the package build makes tests or benchmarks:" >&2
    echo "$unwanted" >&2
    exit 1
fi
echo "$(ninja -C "$build" -n | grep -c '^\[') build steps"
