#!/usr/bin/env bash
# Builds ZUVA and saves a PNG of every page into docs/screenshots/, taken from
# a real window under Xvfb (set ZUVA_SHOTS_OFFSCREEN=1 to render offscreen).
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
zuva_build "$ZUVA_ROOT/build"
out="${1:-$ZUVA_ROOT/docs/screenshots}"
mkdir -p "$out"
cd "$(mktemp -d)"   # the program writes its log beside itself, not here; keep cwd clean anyway
if [ "${ZUVA_SHOTS_OFFSCREEN:-0}" = 1 ]; then
  QT_QPA_PLATFORM=offscreen "$ZUVA_ROOT/build/bin/zuva" --simulate --screenshots "$out"
else
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$ZUVA_ROOT/build/bin/zuva" --simulate --screenshots "$out"
fi
echo "Screenshots in $out"
