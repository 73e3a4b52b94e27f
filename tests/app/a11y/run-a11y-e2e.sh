#!/usr/bin/env bash
# The main window read and driven through the accessibility bus, as Orca
# does, and with the keyboard alone. Runs under with-own-x-server.sh: starts
# a private session bus with the AT-SPI bus on it, varkel against a simulated
# keyboard file, and the pyatspi script beside this file.
# Usage: run-a11y-e2e.sh VARKEL_PROGRAM
# Exits 77 (skipped) when a tool it needs is not installed.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3 # the Debian python, where python3-pyatspi installs
for need in "$launcher" dbus-run-session xdotool "$python"; do
  command -v "$need" >/dev/null || [ -x "$need" ] || { echo "SKIPPED: $need is missing (scripts/deps.sh installs it)"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is missing (scripts/deps.sh installs it)"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "run under tests/app/with-own-x-server.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state" "$work/runtime"
chmod 700 "$work/runtime"

dbus-run-session -- bash -c '
  set -euo pipefail
  launcher=$1; program=$2; work=$3; here=$4; python=$5
  "$launcher" --launch-immediately &
  bus=$!
  export XDG_RUNTIME_DIR=$work/runtime VARKEL_STATE_DIR=$work/state/ QT_QPA_PLATFORM=xcb
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
  "$program" --lang=zh --simulate="$work/keyboard.bin" --wire-log "$work/wire.log" &
  varkel=$!
  status=0
  "$python" "$here/a11y_e2e.py" "$work/keyboard.bin" "$work/wire.log" || status=$?
  kill "$varkel" "$bus" 2>/dev/null || true
  wait "$varkel" 2>/dev/null || true
  wait "$bus" 2>/dev/null || true
  exit $status
' bash "$launcher" "$program" "$work" "$here" "$python"
