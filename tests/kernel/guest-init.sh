#!/bin/busybox sh
# /init of the kernel test's guest (busybox sh, PID 1). Loads the kernel's HID
# modules, plugs the uhid keyboard in, runs varkelctl through hidraw and
# against the in-process simulated keyboard, compares the two wire logs, then
# unplugs and replugs the keyboard under the DeviceLink probe. The last line
# is "KERNEL-TEST RESULT: PASS" or "KERNEL-TEST RESULT: FAIL <why>"; the host
# looks for it.

/bin/busybox --install -s /bin
export PATH=/bin:/varkel/bin
export HOME=/tmp XDG_RUNTIME_DIR=/tmp/run
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# Kernel messages below warnings stay off the console; dmesg has them.
echo 4 > /proc/sys/kernel/printk

say() { echo "guest: $*"; }
finish() {
    echo "KERNEL-TEST RESULT: $*"
    sync
    poweroff -f
    sleep 60
}
fail() {
    [ -n "$KEYBOARD_PID" ] && kill -TERM "$KEYBOARD_PID" 2>/dev/null
    finish "FAIL $*"
}
started=$(date +%s)

say "kernel $(uname -r), $(grep -c ^processor /proc/cpuinfo) CPU, no udev daemon"
for module in hid hid-generic uhid; do
    insmod "/modules/$module.ko" || fail "insmod $module.ko"
done
[ -c /dev/uhid ] || fail "no /dev/uhid after loading uhid.ko"

# --- plug the keyboard in -------------------------------------------------
uhid-keyboard /tmp/keyboard.bin &
KEYBOARD_PID=$!
nodes=0
for _ in $(seq 1 100); do
    nodes=$(ls /sys/class/hidraw 2>/dev/null | wc -l)
    [ "$nodes" -ge 3 ] && break
    sleep 0.2
done
[ "$nodes" -ge 3 ] || fail "the kernel made $nodes hidraw nodes for the keyboard's 3 interfaces"
sleep 0.5

say "hidraw nodes the kernel made:"
for node in /sys/class/hidraw/hidraw*; do
    name=${node##*/}
    hid=$(readlink -f "$node/device")
    id=$(grep ^HID_ID= "$hid/uevent" | cut -d= -f2)
    phys=$(grep ^HID_PHYS= "$hid/uevent" | cut -d= -f2)
    size=$(wc -c < "$hid/report_descriptor")
    echo "  /dev/$name  $(ls -l "/dev/$name" | awk '{print $1, $5, $6}')  $id  $phys  descriptor $size bytes  ${hid#/sys}"
done
dmesg | grep -E 'hidraw[0-9]+: ' | sed 's/^\[[ 0-9.]*\] /  kernel: /'

# --- varkelctl through hidraw and against the simulated keyboard ----------
commands="status|set effect wave|key A single B|dump"
run_all() { # LABEL LOG OPTIONS...
    label=$1 log=$2
    shift 2
    export VARKEL_STATE_DIR=/tmp/state-$label
    mkdir -p "$VARKEL_STATE_DIR"
    IFS='|'
    for command in $commands; do
        unset IFS
        echo "guest($label): \$ varkelctl $* $command"
        # shellcheck disable=SC2086
        varkelctl "$@" --wire-log "$log" $command > /tmp/out 2>&1
        status=$?
        if [ "$command" = dump ]; then head -n 6 /tmp/out; echo "  ... ($(wc -l < /tmp/out) lines)"; else cat /tmp/out; fi
        [ "$command" = status ] && cp /tmp/out "/tmp/status-$label"
        [ $status -eq 0 ] || return 1
        IFS='|'
    done
    unset IFS
}
run_all hidraw /tmp/hidraw.log || fail "varkelctl through hidraw failed"
grep -q '^connection *hidraw (/dev/hidraw[0-9]*)' /tmp/status-hidraw || fail "varkelctl's status does not say \"connection hidraw\""
run_all simulated /tmp/simulated.log --simulate=/tmp/simulated.bin || fail "varkelctl against the simulated keyboard failed"

# The times differ; everything else must not. The command interface's lines
# come from varkelctl's own thread, the event interface's from its reader
# thread, so each interface's lines are compared in order; where an
# acknowledgement lands between the lines of the other interface depends on
# which thread logs first (the simulated keyboard acknowledges inside the
# transfer, the uhid keyboard right after it).
for log in hidraw simulated; do
    cut -d' ' -f2- "/tmp/$log.log" > "/tmp/$log.cmp"
    grep -v '^event-in ' "/tmp/$log.cmp" > "/tmp/$log.command"
    grep '^event-in ' "/tmp/$log.cmp" > "/tmp/$log.event"
done
say "wire logs: hidraw $(wc -l < /tmp/hidraw.log) lines, simulated $(wc -l < /tmp/simulated.log) lines"
for kind in feature-out feature-in report-out report-in event-in; do
    echo "  $kind: hidraw $(grep -c "^$kind " /tmp/hidraw.cmp), simulated $(grep -c "^$kind " /tmp/simulated.cmp)"
done
for stream in command event; do
    if cmp -s "/tmp/hidraw.$stream" "/tmp/simulated.$stream"; then
        say "wire logs equal apart from the times on the $stream interface ($(wc -l < "/tmp/hidraw.$stream") lines)"
    else
        say "wire logs differ on the $stream interface (hidraw - / simulated +):"
        diff "/tmp/hidraw.$stream" "/tmp/simulated.$stream" | head -n 20
        fail "the wire log through hidraw differs from the simulated keyboard's"
    fi
done
moved=$(diff /tmp/hidraw.cmp /tmp/simulated.cmp | grep -c '^-event-in')
say "acknowledgements logged on the other side of a command line: $moved of $(wc -l < /tmp/hidraw.event)"
grep -m 3 ' report-in ' /tmp/hidraw.log | cut -c1-80 | sed 's/^/  hidraw: /'
grep -m 2 ' event-in ' /tmp/hidraw.log | sed 's/^/  hidraw: /'

# --- unplug and replug under the DeviceLink probe -------------------------
say "DeviceLink probe (hidapi backend, udev hot-plug monitor, the kernel's uevents):"
timeout 75 link-probe "$KEYBOARD_PID" || fail "the DeviceLink probe did not see the replug"
say "DeviceLink probe again, with the periodic rescan alone:"
timeout 75 link-probe "$KEYBOARD_PID" --rescan-only || fail "the DeviceLink probe did not see the replug by rescanning"
say "hidraw nodes after the replug: $(ls /sys/class/hidraw | tr '\n' ' ')"

kill -TERM "$KEYBOARD_PID"
wait "$KEYBOARD_PID"
keyboard_status=$?
KEYBOARD_PID=
[ $keyboard_status -eq 0 ] || fail "the uhid keyboard recorded protocol violations (exit $keyboard_status)"

# --- a keyboard that takes the frame of a bulk read and sends no packet ---
# A read that runs out of time is no packet: varkelctl stops with exit 3 and
# keymap.bin keeps every byte it had.
wait_for_nodes() {
    for _ in $(seq 1 100); do
        [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -ge 3 ] && return 0
        sleep 0.2
    done
    return 1
}
for _ in $(seq 1 50); do
    [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -eq 0 ] && break
    sleep 0.2
done
uhid-keyboard /tmp/keyboard.bin --no-packets &
KEYBOARD_PID=$!
wait_for_nodes || fail "the keyboard without packets made no hidraw nodes"
sleep 0.5
export VARKEL_STATE_DIR=/tmp/state-hidraw
[ -s "$VARKEL_STATE_DIR/keymap.bin" ] || fail "no keymap.bin from the runs through hidraw"
cp "$VARKEL_STATE_DIR/keymap.bin" /tmp/keymap-before.bin
say "\$ varkelctl set effect steady   (the keyboard sends no packets)"
varkelctl set effect steady > /tmp/out 2>&1
status=$?
cat /tmp/out
[ $status -eq 3 ] || fail "varkelctl exited $status, not 3, when the keyboard sent no packets"
cmp -s /tmp/keymap-before.bin "$VARKEL_STATE_DIR/keymap.bin" ||
    fail "keymap.bin changed although the keyboard sent no packets"
say "varkelctl exited 3 and keymap.bin kept its $(wc -c < /tmp/keymap-before.bin) bytes"
kill -TERM "$KEYBOARD_PID"
wait "$KEYBOARD_PID"
keyboard_status=$?
KEYBOARD_PID=
[ $keyboard_status -eq 0 ] || fail "the keyboard without packets recorded protocol violations (exit $keyboard_status)"
say "done in $(( $(date +%s) - started )) s inside the guest"
finish PASS
