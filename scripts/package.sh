#!/usr/bin/env bash
# Builds the Debian package of Quorbin and nothing else (no tests, no
# benchmarks), installing only what that needs on Debian 12.
#   scripts/package.sh
# Then: sudo apt install ./build/package/quorbin_VERSION-1_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build deb
cmake --preset package >/dev/null
cmake --build --preset package
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/quorbin_*.deb
