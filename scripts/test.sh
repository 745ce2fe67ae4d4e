#!/usr/bin/env bash
# The test command: on a fresh Debian 12 machine it installs what is missing,
# builds with warnings as errors, and runs every test through CTest, once in
# a plain debug build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the optimised build with Debian's flags,
# its package checked by lintian and hardening-check; then each fuzz target
# for about a minute; then the core's Windows build, its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in dev sanitize release; do
    echo "=== $preset ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "=== fuzz ==="
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

scripts/test-windows.sh
