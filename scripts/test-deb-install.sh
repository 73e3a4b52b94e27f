#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root made with debootstrap
# and checks it there: apt installs it with its dependencies, varkelctl and
# varkel answer --version, the desktop menu's entry starts the window (on
# Qt's offscreen platform) with its pictures, and removing the package leaves
# none of its files behind.
#
# Not part of ./test.sh: it needs root and the network to a Debian mirror
# (VARKEL_DEBIAN_MIRROR, default http://deb.debian.org/debian), and takes a
# few minutes. The package is built first (scripts/build-deb.sh) unless
# VARKEL_DEB names one.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "test-deb-install.sh needs root (debootstrap, chroot)" >&2; exit 1; }
mirror=${VARKEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap

deb=${VARKEL_DEB:-}
if [ -z "$deb" ]; then
  scripts/build-deb.sh
  deb=$(ls -t build/package/varkel_*.deb | head -1)
fi
echo "=== package $deb"
dpkg-deb --field "$deb" Package Version Depends

root=$(mktemp -d /var/tmp/varkel-debroot-XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

echo "=== debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cp "$deb" "$root/tmp/varkel.deb"
echo "=== apt-get install ./varkel.deb (with udev, so that the maintainer scripts reload its rules)"
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends udev /tmp/varkel.deb

echo "=== the installed programs"
in_root varkelctl --version || fail "varkelctl --version"
in_root varkel --version || fail "varkel --version"
in_root varkelctl --simulate=/tmp/keyboard.bin status || fail "varkelctl status against the simulated keyboard"
for file in /usr/bin/varkel /usr/bin/varkelctl /usr/share/varkel/png/main.png /usr/share/varkel/en/png/main.png \
            /usr/lib/udev/rules.d/60-varkel.rules /usr/share/applications/varkel.desktop \
            /usr/share/icons/hicolor/48x48/apps/varkel.png /usr/share/man/man1/varkel.1.gz; do
  [ -f "$root$file" ] || fail "missing $file"
done

echo "=== started as the desktop menu starts it"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/varkel.desktop")
mkdir -p "$root/tmp/runtime" && chmod 700 "$root/tmp/runtime"
status=0
in_root env HOME=/tmp XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=varkel.app.debug=true \
  timeout 10 sh -c "exec $exec_line --lang en --simulate=/tmp/keyboard.bin" >"$root/tmp/varkel.log" 2>&1 || status=$?
cat "$root/tmp/varkel.log"
[ "$status" -eq 124 ] || fail "'$exec_line' ended by itself (status $status)"
grep -qF "pictures in /usr/share/varkel/en/png/" "$root/tmp/varkel.log" || fail "the window did not find its pictures"

echo "=== apt-get purge varkel"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q varkel
for file in /usr/bin/varkel /usr/bin/varkelctl /usr/share/varkel /usr/lib/udev/rules.d/60-varkel.rules \
            /usr/share/applications/varkel.desktop /usr/share/man/man1/varkel.1.gz; do
  [ -e "$root$file" ] && fail "$file is left after removal"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Debian package: installs, runs and uninstalls cleanly in a fresh Debian 12 root"
