#!/usr/bin/env bash
# Every benchmark figure in one command: builds the native benchmark, the 64-bit Windows one and
# morven.exe, makes the test files once, then runs each comparison with its contenders paired in
# the same run and their order changed from round to round. Rounds: MORVEN_BENCH_ROUNDS (5);
# files: MORVEN_BENCH_DIR (/tmp/morven-bench), about 3.5 GB, kept for the next run. The cold
# figures drop the page cache before each run, which needs root. MORVEN_BENCH_BEFORE names the
# morven.exe of an earlier build to pair the program with.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${MORVEN_BENCH_ROUNDS:-5}
data=${MORVEN_BENCH_DIR:-/tmp/morven-bench}

cmake --preset native >/dev/null && cmake --build --preset native --target bench_cut >/dev/null
cmake --preset win64 >/dev/null &&
  cmake --build --preset win64 --target morven morven_watch bench_wine >/dev/null
cut=build/native/bench/bench_cut
mkdir -p "$data"
data=$(cd "$data" && pwd)
for size in 20MB 185MB 1500MB; do "$cut" make "$size" "$data/M$size.DXF"; done

load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores of $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
     "$(. /etc/os-release && echo "$PRETTY_NAME"); $(wine --version); $(load)"

for size in 20MB 185MB 1500MB; do
  if [ "$size" = 185MB ]; then "$cut" process "$data/M$size.DXF" "$rounds" ezdxf; else "$cut" process "$data/M$size.DXF" "$rounds"; fi
done
"$cut" compare "$data/M185MB.DXF" "$rounds"
"$cut" blocks "$data/M185MB.DXF" "$rounds"
"$cut" memory "$data/M20MB.DXF" "$data/M1500MB.DXF" "$rounds"
echo "$(load)"

bash scripts/wine-prefix.sh start
windows() { echo "Z:${1//\//\\}"; }
wine_bench() { tests/support/wine-run build/win64/bench/bench_wine.exe "$@" 2>&1 | grep -v '^wine: Read access denied'; }
morven=$(windows "$PWD/build/win64/morven.exe")
wine_bench convert "$morven" "$(windows "$data/M185MB.DXF")" "$rounds"
wine_bench memory "$morven" "$(windows "$data/M20MB.DXF")" "$(windows "$data/M1500MB.DXF")" "$rounds"
wine_bench drop "$morven" "$(windows "$data/M185MB.DXF")" "$rounds"
# Against an earlier build of the program (MORVEN_BENCH_BEFORE: its morven.exe), when one is given.
if [ -n "${MORVEN_BENCH_BEFORE:-}" ]; then
  wine_bench pair "$morven" "$(windows "$(cd "$(dirname "$MORVEN_BENCH_BEFORE")" && pwd)/$(basename "$MORVEN_BENCH_BEFORE")")" \
    "$(windows "$data/M185MB.DXF")" "$rounds"
fi
echo "$(load)"

# Seconds since the epoch, to the microsecond.
now() { date +%s.%6N; }
# "name  min  median  max unit" of the numbers on the standard input, as the benchmarks print them.
spread() {
  sort -g | awk -v name="$1" -v unit="$2" '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "  %-40s %10.3f %10.3f %10.3f  %s\n", name, v[1], m, v[NR], unit }'
}
ratios() { paste "$1" "$2" | awk '{ print $1 / $2 }'; }

# Lone starts from the shell, as a user's drop starts morven.exe: the whole of Wine's start (its
# 64-bit loader, as tests/support/wine-run starts a 64-bit program, no start.exe), with
# the desktop process kept by a window of another program, or gone (it ends about a second after
# the last window; each run here comes two seconds after the one before). Both programs run
# from the program folder bench_wine made, morven.exe with its settings file there.
program="$data/morven-program"
wine_run="$PWD/tests/support/wine-run"
lone_run() {  # PROGRAM ARGUMENT...: the seconds of one run
  local start end
  start=$(now)
  (cd "$program" && timeout 120 "$wine_run" "$@" </dev/null >/dev/null 2>&1)
  end=$(now)
  echo "$end - $start" | bc
}
source_win=$(windows "$data/M185MB.DXF")
output="$data/M185MB(修正).DXF"
lone() {  # with|without
  local holder="" dir
  dir=$(mktemp -d)
  if [ "$1" = with ]; then
    "$wine_run" "$program/bench_window.exe" hold </dev/null >/dev/null 2>&1 &
    holder=$!
    sleep 2
  fi
  for ((round = 0; round < rounds; round++)); do
    for which in $( ((round % 2)) && echo copy morven || echo morven copy); do
      sleep 2
      rm -f "$output" "$data/M185MB.lone"
      if [ "$which" = morven ]; then
        lone_run "$program/morven.exe" "$source_win" >>"$dir/morven"
        [ "$(stat -c %s "$output")" -eq $((185000000 - 42)) ] || { echo "no cut copy from morven.exe" >&2; exit 1; }
      else
        lone_run "$program/bench_copy.exe" "$source_win" "$(windows "$data/M185MB.lone")" >>"$dir/copy"
        [ "$(stat -c %s "$data/M185MB.lone")" -eq 185000000 ] || { echo "no copy from bench_copy.exe" >&2; exit 1; }
      fi
    done
  done
  rm -f "$output" "$data/M185MB.lone"
  [ -z "$holder" ] || kill "$holder"
  echo "under Wine, lone starts from the shell, the desktop process $([ "$1" = with ] && echo running || echo gone), $rounds paired runs:"
  printf '  %-40s %10s %10s %10s\n' "" min median max
  spread "morven.exe, start to end" s <"$dir/morven"
  spread "a process doing one CopyFileW" s <"$dir/copy"
  ratios "$dir/morven" "$dir/copy" | spread "morven.exe / a CopyFileW process" "x  (goal <= 2.5)"
  rm -r "$dir"
}
echo
lone with
lone without

# The runner on a small file after its first run, against the same runner starting a program that
# shows one window and ends, and against that program started by Wine's 64-bit loader alone on
# the runner's display and prefix: what morven.sh adds to any program, and what morven.exe needs more.
tiny="$data/TINY.DXF"
printf '  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh\r\n  0\r\nEOF\r\n' >"$tiny"
window_program=$(windows "$PWD/build/win64/bench/bench_window.exe")
runner() {  # morven|window: the time of one run of morven.sh
  local start end
  rm -f "$data/TINY(修正).DXF"
  start=$(now)
  case "$1" in
    morven) ./morven.sh "$tiny" >/dev/null ;;
    window) MORVEN_RUN_PROGRAM=$window_program ./morven.sh >/dev/null ;;
    alone) MORVEN_WINEPREFIX="$PWD/build/wineprefix-run" DISPLAY=":$(cat build/wineprefix-run.display)" \
             "$wine_run" build/win64/bench/bench_window.exe </dev/null >/dev/null 2>&1 ;;
  esac
  end=$(now)
  echo "$end - $start" | bc
}
dir=$(mktemp -d)
runner morven >/dev/null  # its first run: the display and Wine's server start
for ((round = 0; round < rounds; round++)); do
  for which in $( ((round % 2)) && echo alone window morven || echo morven window alone); do
    runner "$which" >>"$dir/$which"
  done
done
rm -f "$tiny" "$data/TINY(修正).DXF"
echo "morven.sh after its first run, $rounds paired runs:"
printf '  %-40s %10s %10s %10s\n' "" min median max
spread "./morven.sh TINY.DXF (the report box)" s <"$dir/morven"
spread "./morven.sh with a one-window program" s <"$dir/window"
spread "the one-window program by wine64 alone" s <"$dir/alone"
paste "$dir/morven" "$dir/window" | awk '{ print $1 - $2 }' | spread "morven.sh: morven.exe less the other" s
paste "$dir/window" "$dir/alone" | awk '{ print $1 - $2 }' | spread "the other: morven.sh less wine64 alone" "s  (goal <= 1)"
rm -r "$dir"
echo "$(load)"
