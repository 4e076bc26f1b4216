#!/usr/bin/env bash
# Pictures of the installer's pages, to look at: runs dist/'s installer under Wine on a virtual
# display at 100 % and at 150 % scaling (fresh prefixes under build/), steps through its pages
# with Enter (welcome, components, then installs) and saves the screen at each into a folder
# under build/runs/. Run scripts/release.sh first.
#   scripts/installer-pages.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
setup=$(ls "$here"/dist/MORVEN-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$setup" ] || { echo "installer-pages.sh: no installer in dist/: run scripts/release.sh" >&2; exit 1; }
mkdir -p "$here/build/runs"
out=$(mktemp -d "$here/build/runs/$(date +%Y%m%d-%H%M%S)-installer-XXXX")
export WINEDEBUG=-all LANG="${MORVEN_LANG:-ja_JP.UTF-8}" LC_ALL="${MORVEN_LANG:-ja_JP.UTF-8}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true' EXIT
for dpi in 96 144; do
  # Wine links Desktop and Documents to $HOME: a home of the run's own.
  export HOME="$out/home-$dpi" WINEPREFIX="$here/build/wineprefix-pages-$dpi"
  mkdir -p "$HOME"
  rm -rf "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wine regedit /S "$(winepath -w "$here/scripts/wine-japanese-fonts.reg")" </dev/null >/dev/null 2>&1
  wine regedit /S "$(winepath -w "$here/scripts/wine-desktop.reg")" </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  wineserver -w

  mkfifo "$out/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
  xvfb=$!
  read -r number <"$out/display"
  rm -f "$out/display"
  export DISPLAY=":$number"
  wine "$setup" </dev/null >/dev/null 2>&1 &
  for page in 1 2 3; do
    sleep 6
    import -window root "$out/$dpi-dpi-page-$page.png"
    xdotool key Return
  done
  wineserver -k || true
  kill "$xvfb" 2>/dev/null || true
  xvfb=""
done
echo "installer-pages.sh: pictures in $out"
