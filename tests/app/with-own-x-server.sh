#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb picks a free display
# number itself (-displayfd), so test runs started side by side never share or
# lose a server, which `xvfb-run -a` cannot promise (it guesses a number from
# the lock files, and two runs can guess the same one). -noreset keeps the
# server as it is while a test has no client connected between its cases.
# Usage: with-own-x-server.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
screen=$1; shift

ready=$(mktemp)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -f "$ready" "$ready.log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$ready" 2>"$ready.log" &
server=$!
# The server writes its display number once it accepts connections.
for _ in $(seq 200); do
  [ -s "$ready" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$ready.log" >&2; rm -f "$ready.log"; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$ready" ] || { cat "$ready.log" >&2; rm -f "$ready.log"; echo "Xvfb did not report a display within 10 s" >&2; exit 1; }
rm -f "$ready.log"
export DISPLAY=":$(head -n1 "$ready" | tr -d '[:space:]')"
unset XAUTHORITY

"$@"
