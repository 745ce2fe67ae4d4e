#!/usr/bin/env bash
# The Windows build: the core, the window logic and quorbin.exe, cross-
# compiled with MinGW-w64 (preset windows), their tests run by CTest under
# Wine, in Wine prefixes of their own in a temporary folder that goes when
# the run ends. The tests of the real window run on one Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-wineprefix-XXXXXX")
QUORBIN_WINE_DISPLAY_PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorbin-wineprefix-display-XXXXXX")
export WINEPREFIX QUORBIN_WINE_DISPLAY_PREFIX
stop_wine() {
    for server in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        if command -v "$server" >/dev/null 2>&1; then
            # A server that has already ended has nothing to stop.
            "$server" -k 2>/dev/null || true
            WINEPREFIX=$QUORBIN_WINE_DISPLAY_PREFIX "$server" -k 2>/dev/null || true
            break
        fi
    done
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock" "$QUORBIN_WINE_DISPLAY_PREFIX" \
        "$QUORBIN_WINE_DISPLAY_PREFIX.lock"
}
source scripts/lib/xvfb-editor.sh # its exit trap stops Xvfb
trap 'stop_wine; stop_xvfb_editor' EXIT
start_xvfb
export QUORBIN_XVFB_DISPLAY=$DISPLAY
unset DISPLAY

echo "=== windows ==="
cmake --preset windows
cmake --build --preset windows
# The first program run makes the prefix (about ten seconds); done here,
# it does not count against the time limit of a test's discovery.
tests/windows/wine-run.sh build/windows/tests/core_tests.exe --gtest_list_tests >/dev/null
tests/win32/wine-display-run.sh build/windows/tests/win32/window_tests.exe --gtest_list_tests \
    >/dev/null
tests/win32/wine-display-run.sh build/windows/tests/win32/command_tests.exe --gtest_list_tests \
    >/dev/null
ctest --preset windows -j2
# The zip that ships quorbin.exe: the optimised, stripped build, whose
# program runs the command line's tests too.
cmake --preset windows-release
cmake --build --preset windows-release --target package
release_program="Z:$PWD/build/windows-release/win32/quorbin.exe" # Z: is the Unix root
QUORBIN_TEST_PROGRAM=${release_program//\//\\} \
    tests/win32/wine-display-run.sh build/windows/tests/win32/command_tests.exe
