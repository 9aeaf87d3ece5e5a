#!/usr/bin/env bash
# Builds ZUVA (Release) and its Debian package: build-package/zuva_<version>_<arch>.deb.
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ZUVA_ROOT/tools/deps.sh"
zuva_install_deps
ZUVA_BUILD_TYPE=Release zuva_build "$ZUVA_ROOT/build-package" -DCMAKE_INSTALL_PREFIX=/usr
cd "$ZUVA_ROOT/build-package"
cpack -G DEB >/dev/null
ls "$ZUVA_ROOT"/build-package/zuva_*.deb
