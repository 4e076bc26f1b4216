#!/usr/bin/env bash
# Creates the project's Wine prefix once (64-bit with 32-bit support) and starts its wineserver
# detached, so that CTest does not wait on the pipe the server inherits. Usage:
#   wine-prefix.sh start | stop
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${MORVEN_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Windows takes its locale from the Unix one: Japanese, as tests/support/wine-run runs it.
export LANG="${MORVEN_LANG:-ja_JP.UTF-8}" LC_ALL="${MORVEN_LANG:-ja_JP.UTF-8}"
case "${1:-start}" in
  start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    # What the prefix is made of; one made otherwise is made again.
    stamp="fonts $(sha1sum <"$here/scripts/wine-japanese-fonts.reg" | cut -c1-12)"
    stamp+=" dpi ${MORVEN_WINE_DPI:-96} display ${MORVEN_WINE_DISPLAY:+yes} locale $LANG"
    if [ "$(cat "$WINEPREFIX/.morven-ready" 2>/dev/null)" != "$stamp" ]; then
      rm -rf "$WINEPREFIX"
      wineboot -i </dev/null >/dev/null 2>&1 || true
      wineserver -w
      # No display is needed: Wine's null driver runs windows and message boxes without one.
      if [ -z "${MORVEN_WINE_DISPLAY:-}" ]; then
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
      fi
      # The fonts that morven.sh's prefix has: Wine's own dialog font has no Japanese glyphs.
      wine regedit /S "$(winepath -w "$here/scripts/wine-japanese-fonts.reg")" </dev/null >/dev/null 2>&1
      # A prefix at another scaling (144 dots per inch is 150 %).
      if [ -n "${MORVEN_WINE_DPI:-}" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$MORVEN_WINE_DPI" /f \
          </dev/null >/dev/null 2>&1
      fi
      wineserver -w
      printf '%s\n' "$stamp" >"$WINEPREFIX/.morven-ready"
    fi
    # Drive M: is a disk of 1 MiB, for the runs that fill the output folder's disk or TMP's. It
    # needs a mount, so root (or sudo without a password); without it those runs are skipped.
    small="$WINEPREFIX-smalldisk"
    mkdir -p "$small"
    if ! mountpoint -q "$small"; then
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
      $sudo mount -t tmpfs -o size=1m,mode=0777 morven-smalldisk "$small" 2>/dev/null || true
    fi
    if mountpoint -q "$small"; then ln -sfn "$small" "$WINEPREFIX/dosdevices/m:"; else rm -f "$WINEPREFIX/dosdevices/m:"; fi
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    # The first program of a session starts Wine's services, which keep whatever output they
    # inherit open: start them here with nothing to inherit, or CTest waits on them for ever.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    small="$WINEPREFIX-smalldisk"
    if mountpoint -q "$small"; then
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
      $sudo umount "$small" 2>/dev/null || true
    fi
    ;;
esac
