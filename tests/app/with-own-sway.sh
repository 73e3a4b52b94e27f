#!/usr/bin/env bash
# Runs a test program inside a headless sway of its own (wlroots' headless
# backend, software painting), the compositor and the program both as an
# unprivileged user: compositors refuse root. As root the script makes a
# user of its own for this; otherwise it runs as the calling user. The sway
# config binds Super+x to writing $VARKEL_SHORTCUT_FILE, a shortcut the tool
# must hold back while it captures keys.
# Usage: with-own-sway.sh HOLD_POINTER_PROGRAM SHOT_DIR COMMAND [ARGUMENT...]
# Exits 77 (skipped) where sway, swaymsg, wtype or grim is missing or no
# unprivileged user can be had.
set -euo pipefail
hold_pointer=$1 shots=$2; shift 2

skip() { echo "SKIPPED: $*" >&2; exit 77; }
for tool in sway swaymsg wtype grim setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs sway, grim and wtype)"
done

user=$(id -un)
as_user=(env -i) # a clean environment: what the programs get is set below
if [ "$(id -u)" -eq 0 ]; then
  user=varkel-wayland-test
  if ! id -u "$user" >/dev/null 2>&1; then
    useradd -M -s /usr/sbin/nologin "$user" 2>/dev/null || skip "cannot make the unprivileged user $user"
  fi
  as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups --reset-env)
fi

dir=$(mktemp -d /tmp/varkel-sway.XXXXXX)
chmod 755 "$dir"
mkdir -p "$dir/runtime" "$dir/home" "$dir/shots"
chown "$user" "$dir/runtime" "$dir/home" "$dir/shots"
chmod 700 "$dir/runtime"
children=()
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$(ls -A "$dir/shots" 2>/dev/null)" ]; then
    mkdir -p "$shots" && cp "$dir/shots/"* "$shots/" && echo "screenshots in $shots" >&2
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cat >"$dir/config" <<CONFIG
output HEADLESS-1 resolution 1280x800
default_border none
default_floating_border none
focus_follows_mouse no
bindsym Mod4+x exec touch $dir/home/shortcut-fired
CONFIG

environment=(HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PATH="$PATH")
"${as_user[@]}" env "${environment[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$dir/config" >"$dir/sway.log" 2>&1 &
children+=($!)
for _ in $(seq 200); do
  ipc=$(ls "$dir/runtime"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
  display=$(cd "$dir/runtime" && ls wayland-? 2>/dev/null | head -n1 || true)
  [ -n "$ipc" ] && [ -n "$display" ] && break
  kill -0 "${children[0]}" 2>/dev/null || { cat "$dir/sway.log" >&2; echo "sway did not start" >&2; exit 1; }
  sleep 0.05
done
[ -n "$ipc" ] && [ -n "$display" ] || { cat "$dir/sway.log" >&2; echo "sway did not open its sockets within 10 s" >&2; exit 1; }
environment+=(WAYLAND_DISPLAY="$display" SWAYSOCK="$ipc")

# A pointer and a keyboard on the seat for the whole run: a seat without
# them offers clients none, and keys typed by a wtype that has only just
# appeared can reach a client before its keyboard is set up.
"${as_user[@]}" env "${environment[@]}" "$hold_pointer" >"$dir/pointer.out" 2>&1 &
children+=($!)
"${as_user[@]}" env "${environment[@]}" wtype -s 3600000 &
children+=($!)
for _ in $(seq 100); do
  grep -q ready "$dir/pointer.out" 2>/dev/null && break
  sleep 0.05
done
grep -q ready "$dir/pointer.out" || { cat "$dir/pointer.out" >&2; echo "no pointer on the seat" >&2; exit 1; }

"${as_user[@]}" env "${environment[@]}" VARKEL_SHORTCUT_FILE="$dir/home/shortcut-fired" \
  VARKEL_WAYLAND_SHOTS="$dir/shots" "$@"
