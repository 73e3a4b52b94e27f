#!/usr/bin/env bash
# Sets up, builds and starts Varkel. Without a QD627 plugged in, it starts with
# the simulated keyboard (kept in build/release/simulated-keyboard.bin).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varkel_ensure_packages

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARKEL_TESTS=OFF -DVARKEL_BENCH=OFF
cmake --build build/release -j"$(nproc)"

if ls /sys/bus/hid/devices 2>/dev/null | grep -qi ':04D9:A12B\.'; then
  exec build/release/bin/varkel "$@"
fi
echo "No QD627 found: starting with the simulated keyboard."
exec build/release/bin/varkel --simulate="$PWD/build/release/simulated-keyboard.bin" "$@"
