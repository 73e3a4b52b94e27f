#!/usr/bin/env bash
# The device path against a real Linux kernel. Boots Debian's kernel in QEMU
# (TCG; no KVM needed) from an initramfs made of our binaries, the shared
# libraries they load, busybox and the kernel's hid, hid-generic and uhid
# modules; the guest's /init (guest-init.sh) does the rest and ends with
# "KERNEL-TEST RESULT: PASS" or "... FAIL <why>".
#
# The kernel and busybox come from Debian's packages linux-image-amd64 and
# busybox-static, fetched with `apt-get download` into the work folder and
# unpacked there: nothing is installed on this machine, its own kernel is not
# touched. Exits 0 on success, 1 on failure, 77 (skipped) only when
# qemu-system-x86 cannot be installed.
#
#   run-kernel-test.sh --work DIR --varkelctl FILE --varkelctl-full FILE --keyboard FILE --probe FILE --guest-script FILE
#   VARKEL_KERNEL_TEST_TIMEOUT  seconds QEMU may run (default 300)
set -uo pipefail

say() { echo "kernel-test: $*"; }
die() { say "FAIL: $*"; exit 1; }

while [ $# -gt 0 ]; do
    case $1 in
    --work) work=$2 ;;
    --varkelctl) varkelctl=$2 ;;
    --varkelctl-full) varkelctl_full=$2 ;;
    --keyboard) keyboard=$2 ;;
    --probe) probe=$2 ;;
    --guest-script) guest_script=$2 ;;
    *) die "unknown argument $1" ;;
    esac
    shift 2
done
: "${work:?--work missing}" "${varkelctl:?}" "${varkelctl_full:?}" "${keyboard:?}" "${probe:?}" "${guest_script:?}"
timeout_seconds=${VARKEL_KERNEL_TEST_TIMEOUT:-300}
started=$(date +%s)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; elif sudo -n true 2>/dev/null; then sudo -n "$@"; else return 1; fi
}

# --- QEMU ------------------------------------------------------------------
if ! command -v qemu-system-x86_64 >/dev/null; then
    say "qemu-system-x86_64 is missing; installing qemu-system-x86"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get install -y -q --no-install-recommends qemu-system-x86 >/dev/null 2>&1 ||
        { as_root apt-get update -q >/dev/null 2>&1 && as_root apt-get install -y -q --no-install-recommends qemu-system-x86 >/dev/null 2>&1; }
    if ! command -v qemu-system-x86_64 >/dev/null; then
        echo "SKIPPED: qemu-system-x86 cannot be installed (no root or sudo, or apt-get failed); the kernel test did not run"
        exit 77
    fi
fi

# --- the kernel and busybox from Debian's packages ------------------------
mkdir -p "$work/debs" "$work/unpacked"
# The package a name stands for: linux-image-amd64 is a metapackage of the current image.
resolve() {
    if [ "$1" = linux-image-amd64 ]; then
        apt-cache depends --important linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
    else
        echo "$1"
    fi
}
fetch() { # PACKAGE -> prints the unpacked folder
    local package deb
    package=$(resolve "$1")
    if [ -z "$package" ]; then
        as_root apt-get update -q >/dev/null 2>&1
        package=$(resolve "$1")
    fi
    [ -n "$package" ] || die "apt-cache knows no package $1 (is apt's package list there? apt-get update)"
    deb=$(ls "$work/debs/${package}_"*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        (cd "$work/debs" && apt-get download -q "$package" >/dev/null 2>&1) ||
            { as_root apt-get update -q >/dev/null 2>&1; (cd "$work/debs" && apt-get download -q "$package" >/dev/null 2>&1); } ||
            die "apt-get download $package failed"
        deb=$(ls "$work/debs/${package}_"*.deb | head -n 1)
    fi
    local target="$work/unpacked/$(basename "$deb" .deb)"
    if [ ! -d "$target" ]; then
        dpkg-deb -x "$deb" "$target.part" || die "dpkg-deb -x $deb failed"
        mv "$target.part" "$target"
    fi
    echo "$target"
}
kernel_tree=$(fetch linux-image-amd64) || exit 1
busybox_tree=$(fetch busybox-static) || exit 1
vmlinuz=$(ls "$kernel_tree"/boot/vmlinuz-* | head -n 1)
modules=$(ls -d "$kernel_tree"/lib/modules/* | head -n 1)/kernel/drivers/hid
busybox=$busybox_tree/bin/busybox
[ -f "$vmlinuz" ] && [ -x "$busybox" ] || die "the kernel image or busybox is missing from the unpacked packages"
say "kernel $(basename "$vmlinuz") from $(basename "$kernel_tree" | sed "s/%3a/:/"), $(basename "$busybox_tree" | sed "s/%3a/:/")"

# --- the initramfs ---------------------------------------------------------
root=$work/root
rm -rf "$root"
mkdir -p "$root"/{bin,proc,sys,dev,tmp,modules,varkel/bin}
cp "$busybox" "$root/bin/busybox"
cp "$guest_script" "$root/init"
chmod 755 "$root/init"
for module in hid hid-generic uhid; do
    file=$(find "$modules" -name "$module.ko*" | head -n 1)
    [ -n "$file" ] || die "$module.ko is not in $modules"
    case $file in
    *.ko) cp "$file" "$root/modules/$module.ko" ;;
    *.ko.xz) xz -dc "$file" > "$root/modules/$module.ko" ;;
    *.ko.zst) zstd -qdc "$file" > "$root/modules/$module.ko" ;;
    esac
done
cp "$varkelctl" "$root/varkel/bin/varkelctl"
# The whole varkelctl, which varkelctl's front becomes for a command it runs itself.
cp "$varkelctl_full" "$root/varkel/bin/varkelctl-full"
cp "$keyboard" "$root/varkel/bin/uhid-keyboard"
cp "$probe" "$root/varkel/bin/link-probe"
# Every shared library the programs load, at the path the loader looks for it.
for library in $(ldd "$varkelctl" "$varkelctl_full" "$keyboard" "$probe" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// && $2 ~ /^\(/ {print $1}' | sort -u); do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library" || die "cannot copy $library into the initramfs"
done
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) | gzip -1 > "$work/initramfs.gz" ||
    die "the initramfs could not be made"
say "initramfs $(( $(stat -c %s "$work/initramfs.gz") / 1024 / 1024 )) MB, made in $(( $(date +%s) - started )) s"

# --- boot ------------------------------------------------------------------
console=$work/console.log
say "booting QEMU (TCG, 1 CPU, 512 MB; killed after ${timeout_seconds} s)"
boot_started=$(date +%s)
timeout --kill-after=10 "$timeout_seconds" \
    qemu-system-x86_64 -accel tcg -cpu max -smp 1 -m 512 -nodefaults -no-user-config -no-reboot \
        -display none -serial stdio -monitor none \
        -kernel "$vmlinuz" -initrd "$work/initramfs.gz" \
        -append "console=ttyS0 panic=-1 quiet loglevel=4 rdinit=/init" </dev/null 2>&1 |
    tr -d '\r' | tee "$console"
qemu_status=${PIPESTATUS[0]}
finished=$(date +%s)
say "QEMU ran $(( finished - boot_started )) s; the whole test took $(( finished - started )) s"

if grep -q '^KERNEL-TEST RESULT: PASS' "$console"; then
    say "PASS"
    exit 0
fi
if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    die "QEMU did not finish within ${timeout_seconds} s and was killed; the console is in $console"
fi
reason=$(grep -m 1 '^KERNEL-TEST RESULT: FAIL' "$console" | sed 's/^KERNEL-TEST RESULT: FAIL //')
if [ -n "$reason" ]; then
    die "$reason (the console is in $console)"
fi
grep -qi 'kernel panic' "$console" && die "the guest kernel panicked (the console is in $console)"
die "QEMU ended (status $qemu_status) without a result line; the console is in $console"
