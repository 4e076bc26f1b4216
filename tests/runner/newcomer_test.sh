#!/usr/bin/env bash
# The README's run command as a newcomer meets it: in a fresh clone of this checkout, where
# nothing has been built, with nothing else run before it. A first run stopped by Ctrl-C while it
# builds; the first whole run (the welcome, the settings saved with OK); then ten files dropped at
# once whose names Explorer passes quoted or bare, all converted; a run without files; last, a run
# right after the setup generated the locale, which the shell must not warn of. Before all of
# them, a path with each character that no drop can carry, refused before anything is built. The
# clone holds the checkout's tracked files as they are in its working tree, uncommitted changes
# included; untracked files are left out, as a clone would.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work="$here/build/newcomer"
clone="$work/morven"
files="$work/drawings"

failed=0
check() {  # WHAT COMMAND...: passes when COMMAND succeeds
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failed=1; fi
}

# What morven.sh keeps for a next run, which the clone never has: Wine's server with the desktop
# process, and the display, known by the prefix in its environment.
prefix="$clone/build/wineprefix-run"
end_kept() {
  [ ! -d "$prefix" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  local pid
  for pid in $(pgrep -x Xvfb); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && kill "$pid"
  done
}
end_kept
rm -rf "$work"
mkdir -p "$work" "$files"

git -c advice.detachedHead=false clone -q "$here" "$clone" || exit 1
git -C "$here" diff --binary HEAD >"$work/changes.diff" || exit 1
[ ! -s "$work/changes.diff" ] || git -C "$clone" apply --whitespace=nowarn "$work/changes.diff" || exit 1
untracked=$(git -C "$here" ls-files --others --exclude-standard | wc -l)
[ "$untracked" -eq 0 ] || echo "note: $untracked untracked file(s) of the checkout are not in the clone"

# As a newcomer's shell has it: none of the variables that this project's scripts set.
newcomer=(env -i HOME="$HOME" PATH="$PATH" USER="${USER:-$(id -un)}")
[ -z "${LANG:-}" ] || newcomer+=(LANG="$LANG")

# A file as the modeller writes it, and its cut: the comment group, items 5 and 6, goes.
head=$'  0\r\nSECTION\r\n  2\r\nHEADER\r\n'
comment=$'999\r\nCreated using Rokkaku-Daioh Ver4.0\r\n'
rest=$'  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n'
source_text="$head$comment$rest"
cut_text="$head$rest"
printf '%s' "$cut_text" >"$work/cut.expected"
# Explorer quotes the ones with a blank; every other name is passed bare, and must not be read
# by any shell on the way (no expansion of % or ^, no command split at &).
names=(
  "MY MODEL.DXF"           # a blank
  "a   b.DXF"              # blanks in a row, which an unquoted drop would split into empty paths
  "1 & 2 (3) ^ 4%.DXF"     # blanks among the characters a command shell reads
  "日本語の図面.DXF"       # Japanese, code page 932 on the program's side
  "全角　空白.DXF"         # a full-width blank, which separates nothing
  "a(1).DXF"
  "R&D.DXF"
  "%TMP%.DXF"              # the name of a variable
  "x^y.DXF"
  "it's.DXF"
)
for name in "${names[@]}"; do printf '%s' "$source_text" >"$files/$name"; done
dropped=()
for name in "${names[@]}"; do dropped+=("../drawings/$name"); done

run() {  # NAME ARG...: the README's command in the clone; its output in $work/NAME.{out,err,code}
  local name=$1
  shift
  (cd "$clone" && "${newcomer[@]}" ./morven.sh "$@") >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.code"
  sed 's/^/    /' "$work/$name.out"
}
shows() { grep -qF -- "$2" "$work/$1.out"; }
quiet() { [ ! -s "$work/$1.err" ] || { sed 's/^/    stderr: /' "$work/$1.err" >&2; false; }; }
code() { [ "$(cat "$work/$1.code")" = "$2" ]; }

# Each character that Windows allows in no file name, in a path of its own, is refused before
# anything is built or started: exit code 2, the character named, nothing from the program.
refused=('"' '\' ':' '*' '?' '<' '>' '|' $'\x01')
for c in "${refused[@]}"; do
  case "$c" in
    [[:cntrl:]]) said="holds a control character, which"; shown='\x01' ;;
    *) said="holds the character $c, which"; shown=$c ;;
  esac
  name="a${c}b.DXF"
  printf '%s' "$source_text" >"$files/$name"
  started=$(date +%s%N)
  run refused "../drawings/$name"
  took=$((($(date +%s%N) - started) / 1000000))
  echo "a path with $shown: ./morven.sh '../drawings/a${shown}b.DXF' ($took ms)"
  check "$shown: it ends with exit code 2" code refused 2
  check "$shown: it names the character" grep -qF "$said Windows allows in no file name" "$work/refused.err"
  check "$shown: the program is not started" test ! -s "$work/refused.out"
done
check "nothing was built for them" test ! -e "$clone/build/win64"

# A Ctrl-C on the first run, as a terminal sends it, to the run's process group, while it builds.
(cd "$clone" && exec setsid "${newcomer[@]}" ./morven.sh "../drawings/MY MODEL.DXF") \
  >"$work/stopped.out" 2>&1 &
stopped=$!
for _ in $(seq 600); do
  grep -q 'building the program' "$work/stopped.out" && break
  kill -0 "$stopped" 2>/dev/null || break
  sleep 0.1
done
sleep 2
kill -INT -- "-$stopped" 2>/dev/null
wait "$stopped"
echo "a first run stopped by Ctrl-C while it built (exit code $?):"
sed 's/^/    /' "$work/stopped.out"
check "the Ctrl-C came before the build ended" test ! -e "$clone/build/win64/morven.exe"

echo "the first run: ./morven.sh \"../drawings/MY MODEL.DXF\""
run first "../drawings/MY MODEL.DXF"
check "the first run ends with exit code 0" code first 0
check "the first run says nothing on stderr" quiet first
check "the first run welcomes" shows first "ご利用ありがとうございます。"
check "the first run saves the settings with OK" shows first "closing it with OK, which saves the settings."
check "the settings file is written" test -f "$clone/build/win64/MORVEN.INI"
check "the first run converts nothing" test ! -e "$files/MY MODEL(修正).DXF"

echo "the second run: ./morven.sh with ${#names[@]} files"
run second "${dropped[@]}"
check "the second run ends with exit code 0" code second 0
check "the second run says nothing on stderr" quiet second
check "the second run drops ${#names[@]} files" shows second "dropping ${#names[@]} file(s) on the program"
check "the report tells all ${#names[@]} converted" \
  shows second "${#names[@]}個のファイルを修正しました。"
for name in "${names[@]}"; do
  check "\"$name\" is converted" cmp -s "$work/cut.expected" "$files/${name%.DXF}(修正).DXF"
done

echo "without files: ./morven.sh"
run bare
check "it ends with exit code 0" code bare 0
check "it closes the settings window with Cancel" \
  shows bare "closing it with ｷｬﾝｾﾙ (Cancel): nothing is saved."

# The setup generates ja_JP.UTF-8 where it is missing, and the shell that ran it may have looked
# for it before: here it starts in that locale, from a folder of locales (LOCPATH) that lacks it
# until the setup (a stand-in, last, as it changes a file of the clone) writes it there.
echo "right after the setup generated the locale: ./morven.sh"
locales="$work/locales"
mkdir -p "$locales"
cat >"$clone/scripts/setup-debian.sh" <<'EOF'
#!/usr/bin/env bash
[ -d "$LOCPATH/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" >/dev/null 2>&1
EOF
newcomer=(env -i HOME="$HOME" PATH="$PATH" USER="${USER:-$(id -un)}" LANG=ja_JP.UTF-8 LOCPATH="$locales")
run generated
check "it ends with exit code 0" code generated 0
check "the locale was generated" test -d "$locales/ja_JP.UTF-8"
check "it says nothing on stderr" quiet generated

end_kept
[ "$failed" -ne 0 ] || rm -rf "$work"
exit "$failed"
