#!/usr/bin/env bash
# Builds everything and runs every test: first a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Dialog tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
run_pass() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && xvfb-run -a ctest --output-on-failure -j "$jobs")
}
run_pass build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${TESSELA_SKIP_SANITIZERS:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_pass build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSELA_SANITIZE=ON
fi
echo "All tests passed."
