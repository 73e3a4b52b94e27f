#!/usr/bin/env bash
# Sets up, builds and runs every test: once as released (warnings are errors),
# once with AddressSanitizer and UndefinedBehaviorSanitizer, the device tests
# once more with ThreadSanitizer. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varkel_ensure_packages

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# build_and_test DIR CTEST-ARGS -- CMAKE-ARGS
build_and_test() {
  local dir=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -DVARKEL_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" "${ctest_args[@]}")
}

build_and_test build/test -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/asan -- -DCMAKE_BUILD_TYPE=Debug -DVARKEL_BENCH=OFF \
  -DVARKEL_SANITIZE=address,undefined
if [ -n "$(ls tests/device 2>/dev/null)" ]; then
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build_and_test build/tsan -L device -- -DCMAKE_BUILD_TYPE=Debug -DVARKEL_BENCH=OFF -DVARKEL_SANITIZE=thread
fi
echo "All tests passed."
