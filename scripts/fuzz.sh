#!/usr/bin/env bash
# Runs every fuzz target for a while (default 600 s each, or the seconds given), on its seed corpus
# in tests/fuzz/corpus, then merges what it found that reaches new code into those seeds, so that
# the next run of the test command starts from there. Usage: scripts/fuzz.sh [seconds] [target...]
# A crash leaves its input as build/native-asan/tests/fuzz/<target>-crash-*; add it to the seeds
# once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
seconds="${1:-600}"
shift || true
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan
fuzz=build/native-asan/tests/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/$target"
  work="$fuzz/corpus/$target"
  mkdir -p "$seeds" "$work"
  echo "== $target: ${seconds} s"
  parallel=()
  if [ -n "${MORVEN_FUZZ_JOBS:-}" ]; then parallel=(-fork="$MORVEN_FUZZ_JOBS"); fi
  # Run in the build folder: the workers' logs land there, not in the sources.
  (cd "$fuzz" && "./$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$PWD/$target-" "${parallel[@]}" "$here/$work" "$here/$seeds")
  "$fuzz/$target" -merge=1 "$seeds" "$work" >/dev/null 2>&1
  echo "   seeds: $(ls "$seeds" | wc -l)"
done
