#!/usr/bin/env bash
# Makes the Debian package from a built tree (build-test by default, as CI
# leaves it), installs it with its dependencies, checks the installed
# programs, files and validators, and removes it again. Needs root.
set -euo pipefail
ZUVA_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$ZUVA_ROOT/build-test}"
if [ "$(id -u)" -ne 0 ]; then
  echo "tools/package-check.sh installs a package: run it as root" >&2
  exit 1
fi
cmake "$build" >/dev/null
(cd "$build" && rm -f zuva_*.deb && cpack -G DEB >/dev/null)
deb="$(readlink -f "$(ls "$build"/zuva_*.deb)")"
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends
version="$(dpkg-deb -f "$deb" Version)"
# Its maintainer script replays udev for an instrument already plugged in.
dpkg-deb -I "$deb" postinst | grep -q "udevadm trigger" || { echo "the package has no udev trigger" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
trap 'apt-get remove -y -qq zuva >/dev/null || true' EXIT
# The programs from PATH, all with the package's version.
for p in zuva zuva-cli zuva-stand-sim; do
  got="$("$p" --version)"
  [ "$got" = "$p $version" ] || { echo "$p --version says \"$got\", not $version" >&2; exit 1; }
done
zuva-cli grid --start 80 --end 81 --step 1
desktop-file-validate /usr/share/applications/zuva.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.kelvora.zuva.metainfo.xml >/dev/null
test -f /usr/lib/udev/rules.d/70-zuva-usbtmc.rules
test -f /usr/share/icons/hicolor/scalable/apps/zuva.svg
# An installed copy writes nothing beside itself: its log goes to the user's
# data folder.
home="$(mktemp -d)"
HOME="$home" QT_QPA_PLATFORM=offscreen timeout -s TERM 8 zuva --simulate >/dev/null 2>&1 || true
test ! -e /usr/bin/log2.txt || { echo "the installed zuva wrote /usr/bin/log2.txt" >&2; rm -f /usr/bin/log2.txt; exit 1; }
find "$home" -name log2.txt | grep -q . || { echo "the installed zuva wrote no log in $home" >&2; exit 1; }
rm -rf "$home"
apt-get remove -y -qq zuva >/dev/null
trap - EXIT
! command -v zuva >/dev/null || { echo "zuva is still installed" >&2; exit 1; }
echo "package check: installed, ran, removed"
