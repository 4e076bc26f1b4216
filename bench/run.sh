#!/usr/bin/env bash
# Every benchmark figure in one command: builds the native benchmark, the 64-bit Windows one and
# morven.exe, makes the test files once, then runs each comparison with its contenders paired in
# the same run. Rounds: MORVEN_BENCH_ROUNDS (5); files: MORVEN_BENCH_DIR (/tmp/morven-bench),
# about 5 GB, kept for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${MORVEN_BENCH_ROUNDS:-5}
data=${MORVEN_BENCH_DIR:-/tmp/morven-bench}

cmake --preset native >/dev/null && cmake --build --preset native --target bench_cut >/dev/null
cmake --preset win64 >/dev/null && cmake --build --preset win64 --target morven bench_wine >/dev/null
cut=build/native/bench/bench_cut
mkdir -p "$data"
data=$(cd "$data" && pwd)
for size in 20MB 185MB 1GiB 1500MB; do "$cut" make "$size" "$data/M$size.DXF"; done

echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores of $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
     "$(. /etc/os-release && echo "$PRETTY_NAME"); $(wine --version); load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$cut" compare "$data/M1GiB.DXF" "$rounds"
"$cut" compare "$data/M185MB.DXF" "$rounds" ezdxf
"$cut" blocks "$data/M185MB.DXF" "$rounds"
"$cut" memory "$data/M20MB.DXF" "$data/M1500MB.DXF" "$rounds"

bash scripts/wine-prefix.sh start
windows() { echo "Z:${1//\//\\}"; }
wine_bench() { tests/support/wine-run build/win64/bench/bench_wine.exe "$@" 2>&1 | grep -v '^wine: Read access denied'; }
morven=$(windows "$PWD/build/win64/morven.exe")
wine_bench convert "$morven" "$(windows "$data/M185MB.DXF")" "$rounds"
wine_bench memory "$morven" "$(windows "$data/M20MB.DXF")" "$(windows "$data/M1500MB.DXF")" "$rounds"
wine_bench drop "$morven" "$(windows "$data/M185MB.DXF")" "$rounds"
