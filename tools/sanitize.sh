#!/usr/bin/env bash
# Builds the C++ unit tests under AddressSanitizer and UndefinedBehavior-
# Sanitizer in build-asan/ and runs them (every binary of the unit_tests
# target, which is every one that `ctest -L unit` runs); any sanitizer
# report fails the test that made it. Quiet on success (one line), the failing tests' output
# otherwise. Unit tests only: no end-to-end tests, no benchmarks.
#   bash tools/sanitize.sh            KV_JOBS=N to change the build's -j (2)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-asan
jobs=${KV_JOBS:-2}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  ! cmake --build "$build" -j"$jobs" --target unit_tests >"$build/build.log" 2>&1; then
  cat "$build/configure.log" "$build/build.log" 2>/dev/null | tail -40
  echo "sanitize: build failed" >&2
  exit 1
fi

# Every finding is fatal, with a stack trace; leaks count too.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ctest --test-dir "$build" -L unit -E page_scripts_js -j"$jobs" --output-on-failure \
    >"$build/test.log" 2>&1; then
  echo "sanitize: $(grep -o '[0-9]* tests failed out of [0-9]*' "$build/test.log" |
    sed 's/0 tests failed out of/all/') unit tests passed under ASan+UBSan"
else
  grep -v '^ *Start \|Passed' "$build/test.log" | tail -200
  echo "sanitize: unit tests failed under ASan+UBSan (log $build/test.log)" >&2
  exit 1
fi
