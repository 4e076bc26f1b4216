#!/usr/bin/env bash
# Pictures of the installer's pages and of what it installed, to look at: runs dist/'s installer
# under Wine on a virtual display at 100 % and at 150 % scaling (fresh prefixes under build/),
# steps through its pages with Enter (welcome, the users it installs for, components, then
# installs, finish), starts it once more over the install (the upgrade's welcome), starts the
# installed MORVEN (the settings window and its About window), then the uninstaller (its page,
# the box that removes the settings in AppData ticked with its key, then it uninstalls), and saves
# the screen at each into a folder under build/runs/; it says whether the ticked box removed the
# settings. Run scripts/release.sh first.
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
  picture() { sleep "$2"; import -window root "$out/$dpi-dpi-$1.png"; }
  wine "$setup" </dev/null >/dev/null 2>&1 &
  installing=$!
  for page in 1-welcome 2-install-for 3-components 4-finish; do
    picture "$page" 6
    xdotool key Return
  done
  wait "$installing" || true
  wine "$setup" </dev/null >/dev/null 2>&1 &
  picture 5-welcome-over-an-install 6
  wineserver -k || true

  programs=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/MORVEN | head -n 1)
  printf '[MORVEN]\r\n2,1,1,0,0,0,"(修正)","C:\\windows"\r\n' | iconv -f UTF-8 -t CP932 >"$programs/MORVEN.INI"
  wine "$programs/morven.exe" </dev/null >/dev/null 2>&1 &
  morven=$!
  picture 6-settings 5
  xdotool key alt+a
  picture 7-about 3
  xdotool key Escape
  sleep 1
  xdotool key Escape
  wait "$morven" || true

  roaming=$(dirname "$programs")/../../Roaming/MORVEN
  mkdir -p "$roaming"
  cp "$programs/MORVEN.INI" "$roaming/MORVEN.INI"
  wine "$programs/uninstall.exe" </dev/null >/dev/null 2>&1 &
  picture 8-uninstall 6
  xdotool key alt+d
  picture 9-uninstall-settings-ticked 2
  xdotool key Return
  picture 10-uninstalled 6
  if [ -e "$roaming" ]; then
    echo "installer-pages.sh: $dpi dpi: the ticked box left $roaming" >&2
  else
    echo "installer-pages.sh: $dpi dpi: the ticked box removed the settings in AppData"
  fi
  wineserver -k || true
  kill "$xvfb" 2>/dev/null || true
  xvfb=""
done
echo "installer-pages.sh: pictures in $out"
