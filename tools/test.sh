#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. GCC builds the whole
# program and runs every test; Clang builds the unit tests again and runs
# them, since each compiler warns about, and miscompiles, different code.
# Warnings are errors in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long it took, failed or not, so that CI's time limit
# can be planned.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "test.sh: $name: $((SECONDS - start)) s, failed" >&2
    exit "$status"
  fi
  echo "test.sh: $name: $((SECONDS - start)) s" >&2
}

stage set-up bash tools/setup-debian.sh

# The tree stays as clang-format makes it; a drifted file fails the run early.
stage format bash tools/format-check.sh

# The compilers are chosen when a build folder is first configured (CC and
# CXX are read then only); naming them again on an existing folder would make
# CMake throw its cache away.
# GCC: unit, page-script, packaging and end-to-end tests.
CC=gcc CXX=g++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON >/dev/null
stage "GCC build" cmake --build build -j2
stage "GCC tests" ctest --test-dir build --output-on-failure -j2 --timeout 600

# KV_TEST_GCC_ONLY=1 ends the run here, after every unit, page-script,
# packaging and end-to-end test: what CI's second release needs.
if [ -n "${KV_TEST_GCC_ONLY:-}" ]; then
  exit 0
fi

# Clang: the unit tests alone; the end-to-end tests ran once, above.
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_WERROR=ON -DKV_BUILD_BENCH=OFF >/dev/null
stage "Clang build" cmake --build build-clang -j2 --target unit_tests
stage "Clang unit tests" ctest --test-dir build-clang --output-on-failure -j2 --timeout 600 -L unit

# The unit tests once more under AddressSanitizer and UndefinedBehavior-
# Sanitizer, then every fuzz target for 30 seconds (each its own build).
stage sanitizers bash tools/sanitize.sh
stage fuzzing bash tools/fuzz.sh 30
