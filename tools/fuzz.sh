#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang in build-fuzz/ and runs each one
# for SECONDS seconds, starting from its seed corpus in tests/fuzz/<target>/.
# Prints one line per target; exits non-zero when any target finds a crash,
# a leak, a hang or a failed check, after printing the fuzzer's report and
# where the input that caused it was saved.
#   bash tools/fuzz.sh SECONDS        KV_JOBS=N to change the build's -j (2)
set -uo pipefail

seconds=${1:?usage: tools/fuzz.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
jobs=${KV_JOBS:-2}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  ! cmake --build "$build" -j"$jobs" --target fuzz_targets >"$build/build.log" 2>&1; then
  cat "$build/configure.log" "$build/build.log" 2>/dev/null | tail -40
  echo "fuzz: build failed" >&2
  exit 1
fi

status=0
for seeds in "$root"/tests/fuzz/*/; do
  target=$(basename "$seeds")
  binary=$build/tests/fuzz/fuzz_$target
  # New inputs go to a corpus of the build's own, never into the tree.
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  log=$build/$target.log
  mkdir -p "$corpus" "$artifacts"
  # -timeout: one input running this long is a hang, reported as a failure.
  if "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} runs in ${seconds}s, nothing found"
  else
    status=1
    grep -v '^#[0-9]' "$log" | tail -40
    echo "fuzz_$target: FAILED (log $log, inputs in $artifacts)" >&2
  fi
done
exit $status
