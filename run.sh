#!/usr/bin/env bash
# Installs what is missing, builds ZUVA and starts it. Arguments are passed on to the program.
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
zuva_build "$ZUVA_ROOT/build"
# Without instruments the program runs on the simulated stand; pass --help for
# the options (for example --generator and --probe-port for real instruments).
if [ $# -eq 0 ]; then set -- --simulate; fi
exec "$ZUVA_ROOT/build/bin/zuva" "$@"
