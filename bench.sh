#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) and runs every one
# of them, printing one table.
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
ZUVA_BUILD_TYPE=Release zuva_build "$ZUVA_ROOT/build-bench" -DZUVA_BUILD_BENCHMARKS=ON
export QT_QPA_PLATFORM=offscreen
for b in "$ZUVA_ROOT"/build-bench/bin/bench_*; do
  "$b" --benchmark_min_time=0.5 "$@"
done
