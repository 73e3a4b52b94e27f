#!/usr/bin/env bash
# Runs a test program as an unprivileged user with a home and a runtime
# folder of its own: compositors refuse root, or misbehave under it. As root
# the script makes that user for this; otherwise it runs as the calling user.
# Usage: as-desktop-user.sh COMMAND [ARGUMENT...]
set -euo pipefail

user=$(id -un)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=varkel-desktop-test
  # Tests run side by side: another run may be making the user right now.
  for _ in $(seq 50); do
    id -u "$user" >/dev/null 2>&1 && break
    useradd -M -s /usr/sbin/nologin "$user" 2>/dev/null && break
    sleep 0.1
  done
  id -u "$user" >/dev/null 2>&1 || { echo "cannot make the unprivileged user $user" >&2; exit 1; }
  as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups)
fi

dir=$(mktemp -d /tmp/varkel-desktop.XXXXXX)
chmod 755 "$dir"
mkdir -p "$dir/runtime" "$dir/home"
chown "$user" "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
trap 'rm -rf "$dir"' EXIT

# A clean environment: the user's own session (bus, display) is never reached.
"${as_user[@]}" env -i HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PATH="$PATH" LANG=C.UTF-8 \
  QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/varkel-test-bus "$@"
