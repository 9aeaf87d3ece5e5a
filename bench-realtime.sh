#!/usr/bin/env bash
# Real-time calibrations of the real program, paced by its own clock and
# timers: against zuva-stand-sim (generator over TCP, probe on a
# pseudo-terminal) at 200 ms and 1000 ms with and without "Быстрая
# регулировка", and on its own simulated stand (--simulate) with it. For each
# run it prints what `zuva-cli journal pace` measures (wall / (readings x
# period), readings per frequency and point, the mean time between readings,
# probe queries per reading, the largest overshoot) and the stand time that
# `zuva-cli calibrate` models for the same run.
#
#   ./bench-realtime.sh                  constant field, 4 points, 80-82 MHz
#   ZUVA_BENCH_END=85 ZUVA_BENCH_METHOD=power ./bench-realtime.sh
#   ./bench-realtime.sh stand-sim 200 1  one run (stand-sim or simulate, ms, fast 1|0)
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${ZUVA_BENCH_BIN:-}" ]; then
  bin="$ZUVA_BENCH_BIN"  # programs built already (a test build, say)
else
  source "$ZUVA_ROOT/tools/deps.sh"
  zuva_install_deps
  ZUVA_BUILD_TYPE=Release zuva_build "$ZUVA_ROOT/build-bench" -DZUVA_BUILD_BENCHMARKS=ON
  bin="$ZUVA_ROOT/build-bench/bin"
fi
end="${ZUVA_BENCH_END:-82}"
method="${ZUVA_BENCH_METHOD:-field}"
points="${ZUVA_BENCH_POINTS:-4}"
export QT_QPA_PLATFORM=offscreen

run() {  # run STAND PERIOD FAST
  local stand="$1" period="$2" fast="$3"
  local work sim_pid="" args=() log_args=()
  work="$(mktemp -d)"
  if [ "$stand" = stand-sim ]; then
    "$bin/zuva-stand-sim" --log "$work/stand.log" >"$work/address" &
    sim_pid=$!
    for _ in $(seq 50); do [ "$(wc -l <"$work/address")" -ge 2 ] && break; sleep 0.1; done
    args=(--generator "$(sed -n 's/^generator: //p' "$work/address")"
          --probe-port "$(sed -n 's/^probe: //p' "$work/address")")
    log_args=(--stand-log "$work/stand.log")
  else
    args=(--simulate)
  fi
  local fast_env=()
  [ "$fast" = 1 ] && fast_env=(ZUVA_FAST=1)
  env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    ZUVA_OPERATOR=calibrate ZUVA_CLOSE=1 ZUVA_METHOD="$method" ZUVA_POINTS="$points" ZUVA_LAST_POWER=0 \
    ZUVA_END="$end" ZUVA_PERIOD_MS="$period" "${fast_env[@]}" \
    timeout 3600 "$bin/zuva-operated" "${args[@]}" >"$work/program.out" 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  local journal
  journal="$(ls "$work"/data/zuva/journal/calibration-*.zvj 2>/dev/null | head -n1)"
  echo "=== $stand, $period ms, $([ "$fast" = 1 ] && echo fast || echo step-table) regulator"
  if [ -z "$journal" ] || ! grep -q '^EVALUATED' "$work/program.out"; then
    echo "the run did not complete; see $work/program.out"
    return 1
  fi
  "$bin/zuva-cli" journal pace "$journal" "${log_args[@]}"
  local cli_fast=()
  [ "$fast" = 1 ] && cli_fast=(--fast)
  "$bin/zuva-cli" calibrate --simulate --method "$method" --points "$points" --start 80 \
    --end "$end" --period "$period" "${cli_fast[@]}" --out "$work/model.csv" |
    sed -n 's/.*rows, \(.*\) of stand time/zuva-cli calibrate models: \1/p'
  rm -rf "$work"
}

if [ $# -gt 0 ]; then
  run "$@"  # one run: STAND PERIOD FAST, e.g. stand-sim 200 1
  exit
fi
for period in 200 1000; do
  for fast in 1 0; do run stand-sim "$period" "$fast"; done
  run simulate "$period" 1
done
