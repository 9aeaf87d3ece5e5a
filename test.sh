#!/usr/bin/env bash
# Installs what is missing, builds ZUVA with its tests and runs every test headless through CTest.
#   ./test.sh              the suite
#   ./test.sh --sanitize   the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#                          (leaks included) in build-asan/
# Other arguments go to ctest (for example -L realtime, -R Probe).
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
dir="$ZUVA_ROOT/build-test"
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir="$ZUVA_ROOT/build-asan"
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  ZUVA_BUILD_TYPE=Debug zuva_build "$dir" -DZUVA_BUILD_TESTS=ON \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Leaks of the system libraries below Qt (fonts, the X and GL stacks) are
  # theirs, not ours.
  export LSAN_OPTIONS="suppressions=$ZUVA_ROOT/tools/lsan.supp:print_suppressions=0"
else
  zuva_build "$dir" -DZUVA_BUILD_TESTS=ON
fi
export QT_QPA_PLATFORM=offscreen
cd "$dir"
ctest --output-on-failure -j "$(nproc)" "$@"
