#!/usr/bin/env bash
# Installs what building and testing MORVEN needs on Debian 12, as root; does nothing when
# everything is there already.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev libfuzzer-14-dev mingw-w64 g++-mingw-w64-x86-64-posix
          g++-mingw-w64-i686-posix wine wine64 wine32:i386 xvfb xauth googletest locales imagemagick x11-utils
          xdotool fonts-ipafont-gothic fonts-ipafont-mincho
          python3-ezdxf assimp-utils librecad-data assimp-testmodels openscad-testing-data
          nsis osslsigncode openssl python3 python3-yaml unzip git procps)

# One query for all of them: a run of morven.sh asks every time.
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${packages[@]%%:*}" 2>/dev/null |
            sed -n 's/ install ok installed$//p') || true
native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  case "$p" in *:*) wanted=$p ;; *) wanted="$p:$native" ;; esac
  grep -qx -e "$wanted" -e "$p:all" <<<"$installed" || missing+=("$p")
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  missing+=(wine32:i386)
fi
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Wine decodes the command line by the Unix locale, and takes Windows' locale from it: every Wine
# run is in Japanese (ja_JP.UTF-8: code page 932, はい/いいえ), as on the systems MORVEN serves.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  grep -qx 'ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo "ja_JP.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
