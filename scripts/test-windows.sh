#!/usr/bin/env bash
# The core's Windows build: cross-compiled with MinGW-w64 (preset windows),
# its tests run by CTest under Wine, in a Wine prefix of their own in a
# temporary folder that goes when the run ends. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-wineprefix-XXXXXX")
export WINEPREFIX
cleanup() {
    for server in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        if command -v "$server" >/dev/null 2>&1; then
            # A server that has already ended has nothing to stop.
            "$server" -k 2>/dev/null || true
            break
        fi
    done
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
}
trap cleanup EXIT

echo "=== windows ==="
cmake --preset windows
cmake --build --preset windows
# The first program run makes the prefix (about ten seconds); done here,
# it does not count against the time limit of a test's discovery.
tests/windows/wine-run.sh build/windows/tests/core_tests.exe --gtest_list_tests >/dev/null
ctest --preset windows -j2
