#!/usr/bin/env bash
# Creates the project's Wine prefix once (64-bit with 32-bit support) and starts its wineserver
# and Wine's services detached, so that CTest does not wait on a pipe they inherit. stop ends every
# Wine process of the prefix, by its process id; end does so for every prefix that is one of the
# folders given or inside one (test.sh, when a tier ends). Usage:
#   wine-prefix.sh start | stop | end FOLDER...
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${MORVEN_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Windows takes its locale from the Unix one: Japanese, as tests/support/wine-run runs it.
export LANG="${MORVEN_LANG:-ja_JP.UTF-8}" LC_ALL="${MORVEN_LANG:-ja_JP.UTF-8}"
# Wine's own programs: the server, the loaders and so every Windows process.
wine_dir=$(dirname "$(readlink -f "$(command -v wineserver)")")
# The ids of Wine's processes whose prefix is one of the folders given or inside one.
wine_processes() {
  local pid exe prefix folder
  for pid in $(ps -eo pid=); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [ "${exe%/*}" = "$wine_dir" ] || continue
    prefix=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
    for folder in "$@"; do
      case "$prefix" in "$folder" | "$folder"/*) echo "$pid"; break ;; esac
    done
  done
}
end() {  # FOLDER...: asked to end, then killed after a second (a winedevice.exe ignores the asking)
  local pids pid
  pids=$(wine_processes "$@")
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null || true
  for _ in $(seq 10); do
    # One that has ended but is not yet reaped by its parent is not waited for.
    for pid in $pids; do grep -qs '^State:[[:space:]]*[^Z]' "/proc/$pid/status" && break; pid=""; done
    [ -n "${pid:-}" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}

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
    end "$WINEPREFIX"
    small="$WINEPREFIX-smalldisk"
    if mountpoint -q "$small"; then
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
      $sudo umount "$small" 2>/dev/null || true
    fi
    ;;
  end)
    shift
    end "$@"
    ;;
esac
