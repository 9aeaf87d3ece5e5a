#!/usr/bin/env bash
# Fuzzes a loader with libFuzzer (clang) for a while. Not part of the tests:
# run it by hand, e.g.
#   tools/fuzz.sh zvs 60        the calibration file loader, a minute
#   tools/fuzz.sh journal 60    the run journal reader and table rebuild
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-zvs}"
seconds="${2:-60}"
case "$target" in
  zvs|journal) ;;
  *) echo "usage: tools/fuzz.sh zvs|journal [SECONDS]" >&2; exit 2 ;;
esac
out="$ZUVA_ROOT/build-fuzz"
flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined"
cmake -S "$ZUVA_ROOT" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZUVA_BUILD_FUZZ=ON >/dev/null
cmake --build "$out" --target "fuzz_$target"
corpus="$out/corpus-$target"
mkdir -p "$corpus"
# A seed: a small valid file of each kind.
if [ "$target" = zvs ]; then
  printf '80;1000;10;1;1;3;\r\nTest\r\r\n' > "$corpus/seed.zvs"
  head -c 194 /dev/zero >> "$corpus/seed.zvs"
  printf '80;134;1;\r\n80.8;140;0;\r\n81.608;255;4;\r\n' >> "$corpus/seed.zvs"
else
  cat > "$corpus/seed.zvj" <<'SEED'
{"frequencies":[80,80.8,81.608],"kind":"calibration","settings":{"method":"power","points":4,"limit":3,"factor":1.8},"started":"2026-12-01T10:00:00.000+00:00","version":1,"zuva":"run-journal"}
{"e":"reading","row":0,"point":1,"level":110,"value":5.4,"const":110,"ms":1000}
{"e":"skip","row":1,"point":1}
{"e":"evaluated","level":[110,111,112],"best":[4,4,4]}
{"e":"end","result":"complete"}
SEED
fi
"$out/bin/fuzz_$target" -max_total_time="$seconds" -max_len=4096 "$corpus"
