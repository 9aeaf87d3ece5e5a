#!/usr/bin/env bash
# Installs what is missing, builds ZUVA with its tests and runs every test headless through CTest.
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
zuva_build "$ZUVA_ROOT/build-test" -DZUVA_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "$ZUVA_ROOT/build-test"
ctest --output-on-failure -j "$(nproc)" "$@"
