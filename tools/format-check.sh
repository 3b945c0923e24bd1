#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format makes of
# it, and names the files; `clang-format -i` on them mends the drift.
set -euo pipefail
cd "$(dirname "$0")/.."

drifted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || drifted+=("$file")
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' ':!:tests/data/**')

if [ ${#drifted[@]} -ne 0 ]; then
  echo "clang-format would change ${#drifted[@]} file(s):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
