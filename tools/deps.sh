#!/usr/bin/env bash
# Installs the Debian packages ZUVA needs to build, run and test.
# Sourced by run.sh, test.sh and bench.sh; safe to run again (installs only what is missing).
ZUVA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev
  qt6-serialport-dev qt6-svg-dev qt6-gtk-platformtheme
  libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev qt6-base-private-dev
  fonts-dejavu-core xvfb xauth
  python3 python3-xlrd python3-pyvisa python3-pyvisa-py lxi-tools poppler-utils clang-format
  dpkg-dev desktop-file-utils appstream qt6-qpa-plugins qt6-translations-l10n
)

zuva_install_deps() {
  local missing=()
  local p
  for p in "${ZUVA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
  else
    echo "These Debian packages are missing. Install them as root with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

# Configures and builds into the given folder (Release with debug info by default).
zuva_build() {
  local dir="$1"; shift
  cmake -S "$ZUVA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZUVA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$(nproc)"
}
