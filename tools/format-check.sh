#!/usr/bin/env bash
# Fails when a C or C++ source file differs from what clang-format makes of
# it, and names the files; `clang-format -i` on them mends the drift.
set -euo pipefail
cd "$(dirname "$0")/.."

# A checkout names its files through git. A copy without git (the Debian 13
# root's, made by tools/debian13.sh) holds exactly those files plus the build
# folders, which are left out.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' ':!:tests/data/**'
  else
    find . \( -path './build*' -o -path './.git' -o -path './tests/data' \) -prune -o \
      -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(sources)
# No file to check means the listing failed, not that the tree is clean.
if [ ${#files[@]} -eq 0 ]; then
  echo "format-check: found no source files to check" >&2
  exit 1
fi

drifted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || drifted+=("$file")
done

if [ ${#drifted[@]} -ne 0 ]; then
  echo "clang-format would change ${#drifted[@]} file(s):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
