#!/usr/bin/env bash
# Builds morven.exe and runs it under Wine on the files given as arguments, as if they had been
# dropped on its icon. Without a display it runs on a virtual one; see README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/scripts/setup-debian.sh"
(cd "$here" && cmake --preset win64 >/dev/null && cmake --build --preset win64 --target morven >/dev/null)

# A prefix of its own that draws on a display (the tests' prefix has none).
export WINEPREFIX="${MORVEN_WINEPREFIX:-$here/build/wineprefix-run}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
virtual=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
  virtual=$!
  sleep 1
fi

if [ ! -f "$WINEPREFIX/.morven-ready" ]; then
  wineboot -i >/dev/null 2>&1 || true
  # Wine's own dialog font has no Japanese glyphs: link it to the IPA fonts.
  wine regedit "$here/scripts/wine-japanese-fonts.reg" >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.morven-ready"
fi

args=()
for f in "$@"; do
  [ -e "$f" ] || { echo "morven.sh: no such file: $f" >&2; }
  args+=("$(winepath -w "$(realpath -m "$f")" 2>/dev/null)")
done

if [ -n "$virtual" ]; then
  # Wine's own desktop window draws the title bars that a missing window manager would.
  wine explorer /desktop=MORVEN,1280x800 "$here/build/win64/morven.exe" "${args[@]}" &
else
  wine "$here/build/win64/morven.exe" "${args[@]}" &
fi
pid=$!

if [ -n "$virtual" ]; then
  # Nobody can see the virtual display: whenever the program waits in a window, keep a picture
  # of it and press Enter (the window's default answer), and say so.
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 3
    kill -0 "$pid" 2>/dev/null || break
    n=$((n + 1))
    shot="$here/build/morven-screen-$n.png"
    import -display "$DISPLAY" -window root "$shot" 2>/dev/null &&
      echo "morven.sh: the program waits in a window; picture: $shot; pressing Enter." >&2
    xdotool key --clearmodifiers Return 2>/dev/null || true
  done
fi
wait "$pid" || true
[ -z "$virtual" ] || { wineserver -k 2>/dev/null || true; kill "$virtual" 2>/dev/null || true; }
