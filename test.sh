#!/usr/bin/env bash
# Sets up, builds and runs every test: once as released (warnings are errors),
# once with AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests (device, service, the window's reads) once more with
# ThreadSanitizer. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varkel_ensure_packages

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# build_and_test DIR CTEST-ARGS -- CMAKE-ARGS; BUILD_TARGETS limits what is built.
build_and_test() {
  local dir=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -DVARKEL_WERROR=ON "$@"
  local targets=()
  [ -n "${BUILD_TARGETS:-}" ] && targets=(--target ${BUILD_TARGETS})
  cmake --build "$dir" -j"$jobs" "${targets[@]}"
  (cd "$dir" && ctest --output-on-failure --no-tests=error --timeout 900 -j"$jobs" "${ctest_args[@]}")
}

build_and_test build/test -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/asan -- -DCMAKE_BUILD_TYPE=Debug -DVARKEL_BENCH=OFF \
  -DVARKEL_SANITIZE=address,undefined
# ThreadSanitizer: the device tests, the bus service (in process, with the
# window, and the program itself), the session's start-up read, and the
# window tests that run the start-up read worker, the reader and reconnects.
tsan_options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt"
# Left out: the stand-in service that leaves the bus mid-call races Qt D-Bus's
# own thread as it closes the stand-in's connection (the release and ASan runs
# keep the test).
tsan_left_out='^CtlThroughServiceTest\.AServiceThatVanishesMidCallIsReported$'
tsan_threaded_tests='^StartupReadTest\.|^MainWindowTest\.(StartUpRead|FailedStartUpRead|ReadAfterPlugIn|EditsWaitForTheStartUpRead|SaveAndResetWhileReconnecting|KeyEventRunsThePcAction|KeyboardThatStopsAcknowledging|UpdaterRunsBesideTheWindow)'
TSAN_OPTIONS="$tsan_options" \
  BUILD_TARGETS="device_tests devicelink_tests service_tests service_window_tests session_tests app_window_tests" \
  build_and_test build/tsan -L 'device|service' -E "$tsan_left_out" -- -DCMAKE_BUILD_TYPE=Debug -DVARKEL_BENCH=OFF \
  -DVARKEL_SANITIZE=thread
(cd build/tsan && TSAN_OPTIONS="$tsan_options" \
   ctest --output-on-failure --no-tests=error --timeout 900 -j"$jobs" -R "$tsan_threaded_tests")
# The fuzz targets, built with clang and run for a bounded time each:
# TARGET:CORPUS:SECONDS:MAX_LEN[:SEEDS] (VARKEL_FUZZ_SECONDS overrides every
# time). The committed corpus seeds each run, and SEEDS, a folder of the fuzz
# build, too (the settings files' full-size seeds, written at build time); the
# settings files' targets take inputs as long as the files (204,340 bytes and
# some more), so that mutations reach every field. New inputs go to
# build/fuzz/corpus, crash inputs to build/fuzz/. A crash or a failed check
# fails the script.
settings_seeds=build/fuzz/tests/config/fuzz/seeds
fuzz_targets=(macro_events_fuzz:tests/macro/fuzz/corpus:45:2048
              macro_file_fuzz:tests/macro/fuzz/file_corpus:20:2048
              keymap_file_fuzz:tests/config/fuzz/keymap_corpus:20:208436:$settings_seeds
              profile_file_fuzz:tests/config/fuzz/profile_corpus:20:208436:$settings_seeds
              report_descriptor_fuzz:tests/device/fuzz/corpus:20:2048)
echo "=== build/fuzz"
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKEL_WERROR=ON \
  -DVARKEL_FUZZ=ON -DVARKEL_GUI=OFF -DVARKEL_TESTS=OFF -DVARKEL_BENCH=OFF
cmake --build build/fuzz -j"$jobs" --target "${fuzz_targets[@]%%:*}"
for entry in "${fuzz_targets[@]}"; do
  IFS=: read -r target corpus seconds max_len seeds <<<"$entry"
  fuzz_seconds=${VARKEL_FUZZ_SECONDS:-$seconds}
  mkdir -p "build/fuzz/corpus/$target"
  echo "--- $target for ${fuzz_seconds} s"
  if ! "build/fuzz/bin/$target" -max_total_time="$fuzz_seconds" -max_len="$max_len" -timeout=10 \
       -artifact_prefix="build/fuzz/$target-" "build/fuzz/corpus/$target" "$corpus" ${seeds:+"$seeds"} \
       >"build/fuzz/$target.log" 2>&1; then
    tail -n 60 "build/fuzz/$target.log"
    echo "$target failed; the input is in build/fuzz/$target-*" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "build/fuzz/$target.log" || true
done

echo "All tests passed."
