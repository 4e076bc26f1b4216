#!/usr/bin/env bash
# Runs morven.exe under Wine on the files given, as if they had been dropped on its icon, and
# tells on the terminal what the program showed: each message box, answered with its default
# button; the settings window (shown when no file is given), closed with Cancel, or with OK after
# --ok; and the program's exit code, which is also this script's. The program runs on a virtual
# display of its own; the pictures of its windows and Wine's own messages go to a fresh folder
# under build/runs/. Builds what is missing first. A path that no drop can carry (one holding a
# character that Windows allows in no file name, such as ") is refused with exit code 2 before
# anything is built or started. See README.md.
#   morven.sh [--ok] [FILE...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$here/build/runs"

ok=()
if [ "${1:-}" = --ok ]; then ok=(--ok); shift; fi
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
  exit 0
fi

say() { printf 'morven.sh: %s\n' "$*"; }

# Explorer passes what Windows names can hold, and nothing else could reach the program as one
# path: a " would end the quotes around a path with a blank, and \ : * ? < > | mean something else
# in a Windows path (a folder, a stream, a wildcard).
for f in "$@"; do
  bad=${f//[!\"\\:*?<>|[:cntrl:]]/}
  [ -n "$bad" ] || continue
  case "${bad:0:1}" in [[:cntrl:]]) what="a control character" ;; *) what="the character ${bad:0:1}" ;; esac
  say "\"$f\" holds $what, which Windows allows in no file name: no drop carries this path," \
      "so it is not passed on; rename it first" >&2
  exit 2
done

# The checkout's Wine prefix serves one run at a time: a second run waits for the first. The
# lock is held by flock, so no program started here keeps it after the run.
prefix_lock="$here/build/wineprefix-run.lock"
if [ -z "${MORVEN_RUN_LOCKED:-}" ]; then
  flock -n "$prefix_lock" true ||
    echo "morven.sh: waiting for another run of this checkout to end" >&2
  MORVEN_RUN_LOCKED=1 exec flock -o "$prefix_lock" bash "${BASH_SOURCE[0]}" "${ok[@]}" "$@"
fi

# The package check is skipped while neither it nor what it looks at has changed since it last
# passed here: dpkg rewrites its status file whenever a package comes or goes, and the generated
# locales are one archive.
setup_state() {
  sha1sum <"$here/scripts/setup-debian.sh"
  stat -c '%n %s %y' /var/lib/dpkg/status /var/lib/dpkg/arch /usr/lib/locale/locale-archive 2>&1
}
# The locale is given to a bash started after the setup, which may have just generated it: a
# process that looked for it before (or read the locale archive before it was remade) goes on not
# finding it, and bash warns at any assignment of LC_ALL, one in front of a command included.
if [ -z "${MORVEN_RUN_SET_UP:-}" ]; then
  passed="$here/build/setup-debian.passed"
  if [ "$(setup_state)" != "$(cat "$passed" 2>/dev/null)" ]; then
    bash "$here/scripts/setup-debian.sh"
    setup_state >"$passed"  # as the setup left it
  fi
  exec env MORVEN_RUN_SET_UP=1 LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 bash "${BASH_SOURCE[0]}" "${ok[@]}" "$@"
fi

run=$(mktemp -d "$here/build/runs/$(date +%Y%m%d-%H%M%S)-XXXX")
log="$run/wine.log"
export WINEPREFIX="$here/build/wineprefix-run"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# LANG and LC_ALL are ja_JP.UTF-8 (set above), for a Japanese Windows, as MORVEN's users have:
# code page 932, はい/いいえ.

# The display and Wine's server are kept for the next run and end by themselves five minutes
# after the last: a fresh server spends about a second starting Wine's services before any
# program runs, and most of a second shutting them down again.
watch_pid="" ended="" making=""
finish() {
  [ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null || true
  # A prefix left half made is made again by the next run, which must not meet this one's maker
  # still at work (it ignores Ctrl-C, as every job started with & does).
  [ -z "$making" ] || kill "$making" 2>/dev/null || true
  # A run that did not end as it should leaves nothing of the program behind.
  [ -n "$ended" ] || wineserver -k >>"$log" 2>&1 || true
  rm -f "$run/display"
}
trap finish EXIT

# A display of its own, kept from the last run while it answers: Xvfb picks a free number, writes
# it once it accepts connections, and ends five minutes after its last client has gone.
kept_display="$here/build/wineprefix-run.display"
number=$(cat "$kept_display" 2>/dev/null || true)
if [ -z "$number" ] || ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
  mkfifo "$run/display"
  setsid Xvfb -displayfd 3 -terminate 300 -screen 0 1280x800x24 -nolisten tcp 3>"$run/display" \
    </dev/null >>"$log" 2>&1 &
  read -r number <"$run/display" || true
  if [ -z "${number:-}" ] || ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
    say "the virtual display did not start; see $log" >&2
    exit 1
  fi
  printf '%s\n' "$number" >"$kept_display"
fi
export DISPLAY=":$number"

# A new prefix is made while the program builds.
stamp="$(cat "$here"/scripts/wine-{japanese-fonts,desktop}.reg | sha1sum | cut -c1-12) $LANG"
if [ "$(cat "$WINEPREFIX/.morven-ready" 2>/dev/null)" != "$stamp" ]; then
  say "making the Wine prefix $WINEPREFIX (once)"
  (
    wineserver -k || true
    rm -rf "$WINEPREFIX"
    wineboot -i
    wineserver -w
    # Wine's own dialog font has no Japanese glyphs: link it to the IPA fonts. Wine's own
    # desktop window draws the title bars that a missing window manager would.
    wine regedit /S "$(winepath -w "$here/scripts/wine-japanese-fonts.reg")"
    wine regedit /S "$(winepath -w "$here/scripts/wine-desktop.reg")"
    wineserver -w
    printf '%s\n' "$stamp" >"$WINEPREFIX/.morven-ready"
  ) </dev/null >>"$log" 2>&1 &
  making=$!
fi

# The build shares build/ with test.sh, which holds the same lock while it runs.
build_lock="$here/build/.build.lock"
flock -n "$build_lock" true || say "waiting for another build of this checkout to end"
exe="$here/build/win64/morven.exe" watcher="$here/build/win64/scripts/runner/morven_watch.exe"
[ -f "$exe" ] || say "building the program (once)"
# When no file of the checkout is newer than the last build here the build would find nothing to
# do, which it takes half a second to find out.
built="$here/build/win64/.morven-sh-built"
up_to_date() {
  [ -f "$built" ] && [ -f "$exe" ] && [ -f "$watcher" ] && flock -n "$build_lock" true || return 1
  [ -z "$(cd "$here" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -newer "$built" -print -quit)" ]
}
# Configured every time it builds (a fifth of a second when nothing changed): a configuration cut
# short, by Ctrl-C or a failure, is completed rather than built on.
if ! up_to_date; then
  mkdir -p "$here/build/win64"
  touch "$built.new"  # stamped before the build: a file changed while it runs is seen next time
  if ! flock -o "$build_lock" bash -c 'cd "$1" && cmake --preset win64 &&
      cmake --build --preset win64 --target morven morven_watch' _ "$here" >"$run/build.log" 2>&1; then
    tail -n 30 "$run/build.log" >&2
    say "the build failed; see $run/build.log" >&2
    exit 1
  fi
  mv "$built.new" "$built"
fi
if [ -n "$making" ]; then
  wait "$making" || { making=""; say "the Wine prefix could not be made; see $log" >&2; exit 1; }
  making=""
fi

# The drop: Windows paths of the files, as Wine's drive Z: shows the Unix root.
paths=()
for f in "$@"; do
  [ -e "$f" ] || say "no such file: $f (passed on as it is)"
  full=$(realpath -m -- "$f")
  paths+=("Z:${full//\//\\}")
done

if [ ${#paths[@]} -eq 0 ]; then
  say "starting the program without files"
else
  say "dropping ${#paths[@]} file(s) on the program"
fi
say "pictures and Wine's messages: $run/"

# Wine's server stays five minutes after the last program, its services with it (a server that
# runs already keeps its own term). A new server's services are started with nothing to inherit:
# started by the watcher, they would hold its output open.
if setsid wineserver -p300 </dev/null >>"$log" 2>&1; then
  wine cmd /c exit </dev/null >>"$log" 2>&1 || true
fi
# Wine's desktop process ends a second after the last program that uses it, and starting it again
# takes a third of a second: the watcher keeps it, in a process of its own, until five minutes
# after the last run (each run writes the display's file).
touch "$kept_display"
holder="$here/build/wineprefix-run.holder"
if ! kill -0 "$(cat "$holder" 2>/dev/null || echo none)" 2>/dev/null; then
  setsid wine "$watcher" --hold "Z:${kept_display//\//\\}" 300 \
    </dev/null >>"$log" 2>&1 &
  printf '%s\n' "$!" >"$holder"
fi

# The watcher starts the program and answers its boxes; pictures are taken here, on request.
# bench/run.sh runs another program (one that shows a window and ends) the same way.
program=${MORVEN_RUN_PROGRAM:-"Z:${here//\//\\}\\build\\win64\\morven.exe"}
coproc watch { exec wine "$watcher" "${ok[@]}" "$program" "${paths[@]}" 2>>"$log"; }
watch_pid=$watch_PID
exec 5<&"${watch[0]}" 6>&"${watch[1]}"
code=""
while IFS= read -r line <&5; do
  line=${line%$'\r'}
  case "$line" in
    "@picture "*)
      read -r _ name area <<<"$line"
      shot="$run/$name.png"
      import -display "$DISPLAY" -window root -crop "$area" +repage "$shot" 2>>"$log" || shot=""
      printf '%s\n' "$shot" >&6
      ;;
    "@exit "*) code=${line#@exit }; break ;;  # Wine's services may hold the pipe open
    *) printf '%s\n' "$line" ;;
  esac
done
status=0
wait "$watch_pid" || status=$?
watch_pid=""
[ -z "$code" ] || ended=1
if [ -z "$code" ]; then
  say "the watcher ended without the program's exit code (status $status); see $log" >&2
  exit "$((status == 0 ? 1 : status))"
fi
say "morven.exe ended with exit code $code"
exit "$code"
