#!/usr/bin/env bash
# Fuzzes the calibration file loader with libFuzzer (clang) for a while.
# Not part of the tests: run it by hand, e.g. tools/fuzz.sh 60 (seconds).
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
out="$ZUVA_ROOT/build-fuzz"
mkdir -p "$out/corpus"
flags=$(pkg-config --cflags --libs Qt6Core)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -I"$ZUVA_ROOT" \
  "$ZUVA_ROOT/fuzz/fuzz_zvs.cpp" "$ZUVA_ROOT/tables/cfiledata.cpp" "$ZUVA_ROOT/platform/cp1251.cpp" \
  $flags -o "$out/fuzz_zvs"
# A seed: a small valid file.
printf '80;1000;10;1;1;3;\r\nTest\r\r\n' > "$out/corpus/seed.zvs"
head -c 194 /dev/zero >> "$out/corpus/seed.zvs"
printf '80;134;1;\r\n80.8;140;0;\r\n81.608;255;4;\r\n' >> "$out/corpus/seed.zvs"
"$out/fuzz_zvs" -max_total_time="$seconds" -max_len=4096 "$out/corpus"
