#!/usr/bin/env bash
# Makes a release of the commit checked out: both Windows programs built in release mode in fresh
# build folders, then in dist/ a zip per architecture (a folder MORVEN/ with morven.exe, MORVEN.TXT
# and RELNOTES.TXT), one installer carrying both programs, SHA256SUMS over the three, the release
# notes for the web and the package managers' manifests (winget/, scoop/) naming them at
# the download address below. The manual and the release notes get the copyright and the licence
# from app/release-info.ini, the one place where they are set. The same
# commit gives the same bytes, wherever and whenever it is built: times come from the commit.
# Signs the programs, the uninstaller and the installer when MORVEN_SIGN_PFX names a PKCS#12
# file; its password is taken from MORVEN_SIGN_PASSWORD or from the file named by
# MORVEN_SIGN_PASSWORD_FILE, never from the command line.
#   scripts/release.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
say() { printf 'release.sh: %s\n' "$*" >&2; }
# Where the release's files can be downloaded, each as <address>/<version>/<file>: the manifests
# name them so. The project has no site yet: a domain reserved for examples.
download_base="${MORVEN_DOWNLOAD_BASE:-https://morven.example/download}"

bash scripts/setup-debian.sh

# Every time stamp that reaches a file is the last commit's; zip's DOS times are local times.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  say "the checkout has uncommitted changes: this release is not the commit's"
fi

mkdir -p build
work=$(mktemp -d "$here/build/release-XXXXXX")
trap 'rm -rf "$work"' EXIT

signing=""
if [ -n "${MORVEN_SIGN_PFX:-}" ]; then
  signing=1
  export MORVEN_SIGN_PFX
  # osslsigncode reads the password from a file of this run's own, readable by this user alone.
  export MORVEN_SIGN_PASSFILE="$work/sign-password"
  if [ -n "${MORVEN_SIGN_PASSWORD_FILE:-}" ]; then
    (umask 077 && head -n 1 "$MORVEN_SIGN_PASSWORD_FILE" | tr -d '\r\n' >"$MORVEN_SIGN_PASSFILE")
  else
    (umask 077 && printf '%s' "${MORVEN_SIGN_PASSWORD:-}" >"$MORVEN_SIGN_PASSFILE")
  fi
fi
sign() { [ -z "$signing" ] || bash "$here/scripts/sign.sh" "$1"; }

declare -A toolchain=([win64]=x86_64 [win32]=i686)
for arch in win64 win32; do
  say "building $arch"
  cmake -S . -B "$work/$arch" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-${toolchain[$arch]}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMORVEN_WERROR=ON -DMORVEN_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-s \
    >"$work/$arch.log" 2>&1 || { cat "$work/$arch.log" >&2; exit 1; }
  cmake --build "$work/$arch" --target morven -j 8 >>"$work/$arch.log" 2>&1 ||
    { cat "$work/$arch.log" >&2; exit 1; }
  stage="$work/stage/$arch/MORVEN"
  mkdir -p "$stage"
  cp "$work/$arch/morven.exe" "$stage/morven.exe"
  python3 scripts/release-text.py app/MORVEN.TXT "$stage/MORVEN.TXT"
  python3 scripts/release-text.py app/RELNOTES.TXT "$stage/RELNOTES.TXT"
  sign "$stage/morven.exe"
  touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
done
version=$(sed -n 's/^#define MORVEN_VERSION_TEXT "\(.*\)"$/\1/p' "$work/win64/generated/version.h")
[ -n "$version" ] || { say "no version in the build's version.h"; exit 1; }

[ "$(python3 scripts/release-text.py --get LICENSE)" != Proprietary ] ||
  say "the licence is not chosen yet: set it in app/release-info.ini"

rm -rf dist
mkdir dist
for arch in win64 win32; do
  python3 scripts/release-zip.py "dist/MORVEN-$version-$arch.zip" "$work/stage/$arch" \
    MORVEN/morven.exe MORVEN/MORVEN.TXT MORVEN/RELNOTES.TXT
done
# The release notes as a browser reads them, which guesses no code page: UTF-8 with its mark.
notes="MORVEN-$version-RELNOTES.txt"
{ printf '\xef\xbb\xbf'; iconv -f CP932 -t UTF-8 "$work/stage/win64/MORVEN/RELNOTES.TXT"; } >"dist/$notes"
touch -d "@$SOURCE_DATE_EPOCH" "dist/$notes"

say "making the installer"
mkdir -p "$work/art"
python3 app/make_art.py --wizard "$work/art"
# The installer keeps the times of the files it carries.
touch -d "@$SOURCE_DATE_EPOCH" "$work"/art/*
nsis_defines=(-DVERSION="$version" -DCOPYRIGHT="$(python3 scripts/release-text.py --get COPYRIGHT)" -DWIN64DIR="$work/stage/win64/MORVEN" -DWIN32DIR="$work/stage/win32/MORVEN"
              -DAPPDIR="$here/app" -DARTDIR="$work/art")
[ -z "$signing" ] || nsis_defines+=(-DSIGN_SCRIPT="$here/scripts/sign.sh")
# For the installer test alone: the attribute that marks MORVEN's own files (see installer.nsi).
nsis() { makensis -V2 -INPUTCHARSET UTF8 "${nsis_defines[@]}" "$@" scripts/installer.nsi >"$work/nsis.log" 2>&1 ||
           { cat "$work/nsis.log" >&2; exit 1; }; }
# The components page and the uninstall entry say what the program takes on the disk, its
# uninstaller included: a first pass makes the uninstaller, to measure it.
nsis -DWIN64KB=0 -DWIN32KB=0 -DOUTFILE="$work/probe-setup.exe" -DUNINSTALLER_COPY="$work/uninstall.exe"
kib() { echo $(( ($(cat "$@" | wc -c) + 1023) / 1024 )); }
nsis -DWIN64KB="$(kib "$work"/stage/win64/MORVEN/{morven.exe,MORVEN.TXT,RELNOTES.TXT} "$work/uninstall.exe")" \
     -DWIN32KB="$(kib "$work"/stage/win32/MORVEN/{morven.exe,MORVEN.TXT,RELNOTES.TXT} "$work/uninstall.exe")" \
     -DOUTFILE="$here/dist/MORVEN-$version-setup.exe"

(cd dist && sha256sum "MORVEN-$version-win64.zip" "MORVEN-$version-win32.zip" "MORVEN-$version-setup.exe" >SHA256SUMS)
say "writing the manifests"
python3 scripts/release-manifests.py dist "$version" "$download_base" "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
say "dist/ holds MORVEN $version:"
sed 's/^/  /' dist/SHA256SUMS >&2
