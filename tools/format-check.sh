#!/usr/bin/env bash
# Checks the C++ sources against the repository's .clang-format.
#   tools/format-check.sh            every tracked source
#   tools/format-check.sh BASE       only the sources changed since BASE (a commit)
#   tools/format-check.sh --fix ...  formats them in place instead
# Exits 1 and names each file that drifts, with its diff.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing: apt-get install clang-format" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
drift=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if [ $fix = 1 ]; then
    clang-format --style=file -i "$f"
  elif ! out=$(clang-format --style=file "$f" | diff -u "$f" -); then
    echo "$f drifts from .clang-format:"
    echo "$out"
    drift=1
  fi
done
[ $drift = 0 ] && echo "format: ${#files[@]} files as .clang-format wants them"
exit $drift
