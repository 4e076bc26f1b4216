#!/usr/bin/env bash
# The release as a Windows user gets it: scripts/release.sh run here and, for reproducibility,
# once more on a copy of the tree in another folder (the same bytes), once more signed with a
# throw-away certificate; the package managers' manifests against the files; then, under Wine in
# fresh prefixes of its own (64-bit, and 32-bit for the program the installer picks there): the
# silent install, the shortcuts, the right-click verb and the uninstall entry, a conversion
# started as Send To starts it, three started by the verb at once, an install over the first one,
# one that declines the components and one while MORVEN runs, the silent uninstall (which keeps
# the settings in AppData) and one with its box ticked (which removes them), an install for all
# users and its uninstall, and the zips unpacked and run. test.sh runs it.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
work="$here/build/installer-test"
rm -rf "$work"
mkdir -p "$work"
# Wine links the user's Desktop and Documents to $HOME: a home of its own keeps them here.
export HOME="$work/home"
mkdir -p "$HOME"
export WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
# No menu entries on the host for the Start menu shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

failures=0
fail() { echo "installer test: FAILED: $*" >&2; failures=$((failures + 1)); }
check() {  # check WHAT COMMAND...: fails WHAT unless the command succeeds
  local what=$1
  shift
  "$@" || fail "$what"
}
same_file() { cmp -s "$1" "$2"; }
say() { echo "installer test: $*"; }

# --- The release, twice the same ----------------------------------------------------------------
say "release"
bash scripts/release.sh 2>"$work/release.log" || { cat "$work/release.log" >&2; fail "scripts/release.sh"; exit 1; }
version=$(sed -n 's/^project(MORVEN VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
dist="$here/dist"
setup="$dist/MORVEN-$version-setup.exe"
for f in "MORVEN-$version-win64.zip" "MORVEN-$version-win32.zip" "MORVEN-$version-setup.exe" SHA256SUMS; do
  check "dist/ holds $f" test -s "$dist/$f"
done
check "SHA256SUMS verifies the three files" bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS && [ \$(wc -l <SHA256SUMS) -eq 3 ]"
check "the winget and Scoop manifests name the files beside them" python3 tests/installer/manifests_test.py "$dist" "$version"
# One version: CMakeLists.txt's is the file names', the manual's title's and the programs' own.
for arch in win64 win32; do
  check "the $arch program's version resource says $version" python3 -c '
import sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read("MORVEN/morven.exe")
sys.exit(("ProductVersion\0" + sys.argv[2] + "\0").encode("utf-16-le") not in data)' "$dist/MORVEN-$version-$arch.zip" "$version"
done
# What the toolchain can give against memory errors and planting, read from the headers.
check "the programs carry their mitigations and the installer a long-path-aware manifest" \
  python3 tests/installer/pe_mitigations.py "$version" "$dist/MORVEN-$version-win64.zip" "$dist/MORVEN-$version-win32.zip" "$setup"
check "the manual's title says $version" bash -c "head -n 3 app/MORVEN.TXT | iconv -f CP932 -t UTF-8 | grep -q 'Version $version\b'"
# The texts shipped: the copyright and the licence of app/release-info.ini in place of their
# placeholders, in both zips the same.
copyright=$(python3 scripts/release-text.py --get COPYRIGHT)
for arch in win64 win32; do
  for text in MORVEN.TXT RELNOTES.TXT; do
    unzip -p "$dist/MORVEN-$version-$arch.zip" "MORVEN/$text" | iconv -f CP932 -t UTF-8 >"$work/$arch-$text"
    check "the $arch zip's $text says the copyright" grep -qF "  $copyright" "$work/$arch-$text"
    check "the $arch zip's $text holds no placeholder" bash -c "! grep -qE '@[A-Z_]+@' '$work/$arch-$text'"
  done
done
check "the release notes online are the zip's" \
  bash -c "tail -c +4 '$dist/MORVEN-$version-RELNOTES.txt' | cmp -s - '$work/win64-RELNOTES.TXT'"
check "the installer is not signed without a certificate" \
  bash -c "! osslsigncode extract-signature -in '$setup' -out '$work/none.sig' >/dev/null 2>&1"

# The same commit in another folder, some seconds later, with fresh file times.
say "release again, in another folder"
copy="$work/copy/MORVEN source"
mkdir -p "$copy"
git ls-files -co --exclude-standard -z | grep -zv '^dist/' | tar -c --null -T - | tar -x -C "$copy"
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
(cd "$copy" && bash scripts/release.sh 2>"$work/release-copy.log") || { cat "$work/release-copy.log" >&2; fail "release.sh in a copy"; }
for f in "MORVEN-$version-win64.zip" "MORVEN-$version-win32.zip" "MORVEN-$version-setup.exe" SHA256SUMS \
         scoop/morven.json winget/MORVEN.MORVEN.yaml winget/MORVEN.MORVEN.installer.yaml winget/MORVEN.MORVEN.locale.ja-JP.yaml; do
  check "$f is the same in both builds" same_file "$dist/$f" "$copy/dist/$f"
done

# Signed with a throw-away self-signed certificate; the password only in the environment.
say "release, signed"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=MORVEN test" -keyout "$work/key.pem" \
  -out "$work/cert.pem" -addext extendedKeyUsage=codeSigning >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" -passout pass:throwaway-secret
(cd "$copy" && MORVEN_SIGN_PFX="$work/cert.pfx" MORVEN_SIGN_PASSWORD=throwaway-secret \
   bash scripts/release.sh 2>"$work/release-signed.log") || { cat "$work/release-signed.log" >&2; fail "signed release.sh"; }
signed_verifies() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >/dev/null 2>&1; }
check "the signed installer verifies" signed_verifies "$copy/dist/MORVEN-$version-setup.exe"
for arch in win64 win32; do
  mkdir -p "$work/signed-$arch"
  (cd "$work/signed-$arch" && unzip -q "$copy/dist/MORVEN-$version-$arch.zip")
  check "the signed $arch morven.exe verifies" signed_verifies "$work/signed-$arch/MORVEN/morven.exe"
done
check "the signing password is nowhere in the signed release's log" bash -c "! grep -q throwaway-secret '$work/release-signed.log'"

# --- Wine ---------------------------------------------------------------------------------------
# A fresh prefix; the user's shell folders made real folders inside it.
new_prefix() {
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX"
  WINEARCH=${2:-win64} wineboot -i </dev/null >/dev/null 2>&1
  # Wine's null driver: windows without a display.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  wineserver -w
  local user
  user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
  users="$WINEPREFIX/drive_c/users/$user"
  for link in "$users"/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
  programs="$users/AppData/Local/Programs/MORVEN"
  roaming_morven="$users/AppData/Roaming/MORVEN"
  start_menu="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/MORVEN"
  send_to="$users/AppData/Roaming/Microsoft/Windows/SendTo/MORVEN.lnk"
  desktop="$users/Desktop/MORVEN.lnk"
  win_users="C:\\users\\$user"
  win_programs="$win_users\\AppData\\Local\\Programs\\MORVEN"
}
run() { timeout 120 wine "$@" </dev/null >>"$work/wine.log" 2>&1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MORVEN'
# The silent uninstaller runs a copy of itself from TMP and returns at once: wait for the entry
# to go, its last step.
uninstall_silently() {  # [FOLDER KEY]: an install for all users' folder and entry
  run "${1:-$win_programs}\\uninstall.exe" /S || return 1
  for _ in $(seq 60); do
    run reg query "${2:-$uninstall_key}" /reg:64 || { sleep 1; return 0; }
    sleep 1
  done
  return 1
}

# A file from the modeller and its cut, and settings for a run that ends without a box (no
# report) and writes beside the source; the suffix in ASCII, readable in any code page.
crlf() { printf '%s\r\n' "$@"; }
crlf "  0" SECTION "  2" HEADER 999 "Created using Rokkaku-Daioh Ver4.0" "  9" '$ACADVER' "  1" AC1009 \
  "  0" ENDSEC "  0" EOF >"$work/model.dxf"
crlf "  0" SECTION "  2" HEADER "  9" '$ACADVER' "  1" AC1009 "  0" ENDSEC "  0" EOF >"$work/model-cut.dxf"
settings() { printf '[MORVEN]\r\n2,1,1,0,0,0,"%s","C:\\windows"\r\n' "$1"; }

# converts LINUX_FOLDER WINDOWS_FOLDER MORVEN.EXE: a modeller file there, given to the program
# as the shell gives it, gives its cut beside it.
converts() {
  rm -f "$1"/MODEL*.DXF
  cp "$work/model.dxf" "$1/MODEL.DXF"
  run "$3" "$2\\MODEL.DXF" || { echo "  $3 ended with an error" >&2; return 1; }
  cmp -s "$work/model-cut.dxf" "$1/MODEL(fixed).DXF"
}

lnk_target() { python3 tests/installer/lnk_target.py "$1" | cut -f1; }
lnk_folder() { python3 tests/installer/lnk_target.py "$1" | cut -f3; }
verb_key='HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.dxf\shell\MORVEN'
# The verb's values, as "name<TAB>text" lines ("@" the default value); nothing when it is gone.
verb_values() {
  rm -f "$WINEPREFIX/drive_c/verb.reg"
  run regedit /E 'C:\verb.reg' "$verb_key"
  [ -s "$WINEPREFIX/drive_c/verb.reg" ] && python3 tests/installer/reg_export.py "$WINEPREFIX/drive_c/verb.reg" "$verb_key"
}

say "silent install (64-bit Windows)"
new_prefix "$work/prefix64"
check "the silent install ends with 0" run "$setup" /S
mkdir -p "$work/zip64" "$work/zip32"
(cd "$work/zip64" && unzip -q "$dist/MORVEN-$version-win64.zip")
(cd "$work/zip32" && unzip -q "$dist/MORVEN-$version-win32.zip")
check "the 64-bit morven.exe is installed" same_file "$work/zip64/MORVEN/morven.exe" "$programs/morven.exe"
check "MORVEN.TXT is installed as the zip has it" same_file "$work/zip64/MORVEN/MORVEN.TXT" "$programs/MORVEN.TXT"
check "RELNOTES.TXT is installed as the zip has it" same_file "$work/zip64/MORVEN/RELNOTES.TXT" "$programs/RELNOTES.TXT"
check "uninstall.exe is installed" test -s "$programs/uninstall.exe"
check "the uninstaller's manifest is long-path aware" \
  grep -aqE '<longPathAware[^>]*>[[:space:]]*true[[:space:]]*</longPathAware>' "$programs/uninstall.exe"
check "the program folder holds nothing else" \
  test "$(ls "$programs" | LC_ALL=C sort | tr '\n' ' ')" = "MORVEN.TXT RELNOTES.TXT morven.exe uninstall.exe "
check "Start menu MORVEN.lnk starts morven.exe" \
  test "$(lnk_target "$start_menu/MORVEN.lnk")" = "$win_programs\\morven.exe"
check "Start menu MORVEN マニュアル.lnk opens MORVEN.TXT" \
  test "$(lnk_target "$start_menu/MORVEN マニュアル.lnk")" = "$win_programs\\MORVEN.TXT"
check "Send To MORVEN.lnk starts morven.exe" test "$(lnk_target "$send_to")" = "$win_programs\\morven.exe"
check "the desktop MORVEN.lnk starts morven.exe" test "$(lnk_target "$desktop")" = "$win_programs\\morven.exe"
# The folder list of a first run starts in the current folder: the user's, not the install's.
for link in "$start_menu/MORVEN.lnk" "$send_to" "$desktop"; do
  check "$(basename "$(dirname "$link")")/$(basename "$link") starts in Documents ($(lnk_folder "$link"))" \
    test "$(lnk_folder "$link")" = "$win_users\\Documents"
done
verb_values >"$work/verb.txt"
check "the verb reads MORVEN で修正" grep -qxF "$(printf '\t@\tMORVEN で修正')" "$work/verb.txt"
check "the verb starts morven.exe with the file" \
  grep -qxF "$(printf '\\command\t@\t"%s\\morven.exe" "%%1"' "$win_programs")" "$work/verb.txt"
check "the verb shows the program's icon" grep -qxF "$(printf '\tIcon\t%s\\morven.exe,0' "$win_programs")" "$work/verb.txt"
wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' >"$work/entry.txt"
entry() { sed -n "s/^ *$1 *REG_[A-Z]* *//p" "$work/entry.txt"; }
check "the entry's DisplayName" test "$(entry DisplayName)" = MORVEN
check "the entry's DisplayVersion" test "$(entry DisplayVersion)" = "$version"
check "the entry's Publisher" test -n "$(entry Publisher)"
check "the entry's DisplayIcon" test "$(entry DisplayIcon)" = "$win_programs\\morven.exe,0"
check "the entry's InstallLocation" test "$(entry InstallLocation)" = "$win_programs"
check "the entry's UninstallString" test "$(entry UninstallString)" = "\"$win_programs\\uninstall.exe\""
check "the entry's QuietUninstallString" test "$(entry QuietUninstallString)" = "\"$win_programs\\uninstall.exe\" /S"
size=$(( $(entry EstimatedSize) ))
folder=$(( ($(cat "$programs"/* | wc -c) + 1023) / 1024 ))
check "the entry's EstimatedSize ($size) is the folder's KiB ($folder)" test $((size - folder)) -ge -3 -a $((size - folder)) -le 3

say "Send To"
settings "(fixed)" >"$programs/MORVEN.INI"
check "Send To MORVEN converts a modeller file" converts "$users/Documents" "$win_users\\Documents" \
  "$(lnk_target "$send_to")"

say "the right-click verb, three files chosen"
# Explorer starts the verb's command once per chosen file, all at once; the first MORVEN takes
# the other two's paths and converts all three in one run.
verb_command=$(sed -n 's/^\\command\t@\t//p' "$work/verb.txt")
verb_exe=$(printf '%s' "$verb_command" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
check "the verb's command is the program and the file ($verb_command)" test -n "$verb_exe"
if [ -n "$verb_exe" ]; then
  rm -f "$users/Documents"/*.DXF
  pids=()
  for name in ONE TWO THREE; do
    cp "$work/model.dxf" "$users/Documents/$name.DXF"
    run "$verb_exe" "$win_users\\Documents\\$name.DXF" &
    pids+=($!)
  done
  codes=""
  for pid in "${pids[@]}"; do wait "$pid"; codes="$codes$? "; done
  check "each of the three ends with 0 ($codes)" test "$codes" = "0 0 0 "
  for name in ONE TWO THREE; do
    check "the verb converted $name.DXF" cmp -s "$work/model-cut.dxf" "$users/Documents/$name(fixed).DXF"
  done
fi

# One run: the same name from three folders to one output folder that holds that output already,
# with the overwrite question on. The first start asks and waits on its question; the other two,
# started meanwhile, hand their files over to it and end at once. Each on its own would stop at
# the same question, unanswered here, and end only by the timeout (124).
if [ -n "$verb_exe" ]; then
  out="$users/Documents/out"
  rm -rf "$out" "$users/Documents"/[ABC]
  mkdir -p "$out" "$users/Documents"/{A,B,C}
  for folder in A B C; do cp "$work/model.dxf" "$users/Documents/$folder/SAME.DXF"; done
  printf 'old\r\n' >"$out/SAME(fixed).DXF"
  printf '[MORVEN]\r\n2,0,1,0,0,0,"(fixed)","%s\\Documents\\out"\r\n' "$win_users" >"$programs/MORVEN.INI"
  temp=$(winepath -u "$(wine cmd /c echo %TMP% </dev/null 2>/dev/null | tr -d '\r')")
  rm -f "$temp"/morven.tmp
  timeout 120 wine "$verb_exe" "$win_users\\Documents\\A\\SAME.DXF" </dev/null >>"$work/wine.log" 2>&1 &
  first=$!
  # Its cut is done and held while the question waits.
  for _ in $(seq 300); do
    [ -e "$temp/morven.tmp" ] && break
    sleep 0.1
  done
  sleep 1
  timeout 60 wine "$verb_exe" "$win_users\\Documents\\B\\SAME.DXF" </dev/null >>"$work/wine.log" 2>&1 &
  second=$!
  timeout 60 wine "$verb_exe" "$win_users\\Documents\\C\\SAME.DXF" </dev/null >>"$work/wine.log" 2>&1 &
  third=$!
  codes=""
  for pid in "$second" "$third"; do wait "$pid"; codes="$codes$? "; done
  check "one run: the second and third hand over to the first and end with 0 ($codes)" test "$codes" = "0 0 "
  check "one run: the first still waits on its question" kill -0 "$first"
  wineserver -k
  wait "$first"
  check "one run: nothing replaced the output unasked" test "$(cat "$out/SAME(fixed).DXF")" = $'old\r'
  rm -rf "$out" "$users/Documents"/[ABC]
  settings "(fixed)" >"$programs/MORVEN.INI"
fi

say "install over the first"
settings "(changed)" >"$work/changed.ini"
cp "$work/changed.ini" "$programs/MORVEN.INI"
printf 'not the program' >"$programs/morven.exe"
check "the second install ends with 0" run "$setup" /S
check "the second install keeps a changed MORVEN.INI" same_file "$work/changed.ini" "$programs/MORVEN.INI"
check "the second install renews morven.exe" same_file "$work/zip64/MORVEN/morven.exe" "$programs/morven.exe"
settings "(fixed)" >"$programs/MORVEN.INI"

say "install declining the components"
check "an install declining the verb, Send To and the desktop shortcut ends with 0" \
  run "$setup" /S /NOVERB /NOSENDTO /NODESKTOP
check "declined: the verb an earlier install made is gone" test -z "$(verb_values)"
check "declined: the Send To entry is gone" test ! -e "$send_to"
check "declined: the desktop shortcut is gone" test ! -e "$desktop"
check "declined: the program and its Start menu stay" test -s "$programs/morven.exe" -a -e "$start_menu/MORVEN.lnk"
check "an install choosing each again ends with 0" run "$setup" /S
check "chosen again: the verb, Send To and the desktop shortcut are back" \
  test -n "$(verb_values)" -a -e "$send_to" -a -e "$desktop"

say "install while MORVEN runs"
# Wine's taskkill finds no process: end the morven.exe of this prefix by its Unix process.
close_morven() {
  local pid
  for pid in $(ps -eo pid=,args= | awk '$2 ~ /\\morven\.exe$/ {print $1}'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      kill "$pid"
    fi
  done
}
# Started without files, MORVEN shows its settings window and stays until it is closed.
wine "$win_programs\\morven.exe" </dev/null >>"$work/wine.log" 2>&1 &
sleep 3
# Without the manual, an install that wrote anything would show.
rm "$programs/MORVEN.TXT"
started=$(date +%s)
run "$setup" /S
code=$?
waited=$(( $(date +%s) - started ))
check "a silent install while MORVEN runs ends with 3 (it ended with $code)" test "$code" -eq 3
check "it waited for MORVEN before giving up (${waited}s)" test "$waited" -ge 25
check "it wrote nothing" test ! -e "$programs/MORVEN.TXT"
# Closed while the installer waits: the install goes through.
run "$setup" /S &
installing=$!
sleep 4
close_morven
wait "$installing"
check "a silent install goes on once MORVEN is closed" test $? -eq 0 -a -s "$programs/MORVEN.TXT"

say "silent uninstall"
printf 'my notes\r\n' >"$programs/notes.txt"
# Files of the user's named like MORVEN's. (Wine keeps no FILE_ATTRIBUTE_TEMPORARY, the mark of
# MORVEN's own files, so a left neighbour of MORVEN's cannot be made here: the one of that shape
# is unmarked, as a user's copy would be.)
printf 'my notes\r\n' >"$programs/~morven-notes.tmp"
printf '[MORVEN]\r\n' >"$programs/~morven4242-0.MORVEN.INI.tmp"
# The settings kept where the program folder could not be written.
mkdir -p "$roaming_morven"
settings "(fixed)" >"$roaming_morven/MORVEN.INI"
check "the silent uninstall ends" uninstall_silently
check "the user's files stay, and with them the folder ($(ls "$programs" | tr '\n' ' '))" \
  test "$(ls "$programs" | tr '\n' ' ')" = "notes.txt ~morven-notes.tmp ~morven4242-0.MORVEN.INI.tmp "
check "a silent uninstall keeps the settings in AppData\\Roaming\\MORVEN (a zip's copy may use them)" \
  test -s "$roaming_morven/MORVEN.INI"
rm -rf "$roaming_morven"
check "the right-click verb is gone" test -z "$(verb_values)"
check "the Start menu folder is gone" test ! -e "$start_menu"
check "the Send To entry is gone" test ! -e "$send_to"
check "the desktop shortcut is gone" test ! -e "$desktop"
check "the uninstall entry is gone" bash -c "! wine reg query '$uninstall_key' </dev/null >/dev/null 2>&1"

say "the zips, unpacked"
for arch in 64 32; do
  cp -r "$work/zip$arch/MORVEN" "$WINEPREFIX/drive_c/MORVEN$arch"
  settings "(fixed)" >"$WINEPREFIX/drive_c/MORVEN$arch/MORVEN.INI"
  mkdir -p "$WINEPREFIX/drive_c/models$arch"
  check "the win$arch zip's morven.exe converts a modeller file" \
    converts "$WINEPREFIX/drive_c/models$arch" "C:\\models$arch" "C:\\MORVEN$arch\\morven.exe"
done

say "the zip's manual: the right-click verb added and taken away by hand"
# The manual's commands as a user types them, with the folder the zip went into.
manual_commands() {
  python3 tests/installer/manual_commands.py "$work/zip64/MORVEN/MORVEN.TXT" "$1" 'C:\MORVEN\morven.exe' 'C:\MORVEN64\morven.exe'
}
added=0
while IFS= read -r line; do
  IFS=$'\t' read -r -a args <<<"$line"
  run "${args[@]}" && added=$((added + 1))
done < <(manual_commands "reg add ")
check "the manual's two commands add the verb ($added)" test "$added" -eq 2
verb_values >"$work/verb-by-hand.txt"
check "the verb added by hand reads MORVEN で修正" grep -qxF "$(printf '\t@\tMORVEN で修正')" "$work/verb-by-hand.txt"
by_hand=$(sed -n 's/^\\command\t@\t//p' "$work/verb-by-hand.txt")
check "the verb added by hand starts the zip's program ($by_hand)" test "$by_hand" = '"C:\MORVEN64\morven.exe" "%1"'
rm -f "$WINEPREFIX/drive_c/models64"/*.DXF
cp "$work/model.dxf" "$WINEPREFIX/drive_c/models64/HAND.DXF"
run "C:\\MORVEN64\\morven.exe" 'C:\models64\HAND.DXF'
check "the verb added by hand converts" cmp -s "$work/model-cut.dxf" "$WINEPREFIX/drive_c/models64/HAND(fixed).DXF"
while IFS= read -r line; do
  IFS=$'\t' read -r -a args <<<"$line"
  run "${args[@]}"
done < <(manual_commands "reg delete ")
check "the manual's command takes the verb away" test -z "$(verb_values)"

say "the signed installer's uninstaller"
check "the signed installer installs" run "$copy/dist/MORVEN-$version-setup.exe" /S
check "the installed uninstall.exe is signed and verifies" signed_verifies "$programs/uninstall.exe"
check "the signed morven.exe is installed" same_file "$work/signed-win64/MORVEN/morven.exe" "$programs/morven.exe"
mkdir -p "$roaming_morven"
settings "(fixed)" >"$roaming_morven/MORVEN.INI"
printf 'my notes\r\n' >"$roaming_morven/~morven-notes.tmp"
check "the signed uninstaller uninstalls" uninstall_silently
check "the signed uninstaller keeps what is in AppData\\Roaming\\MORVEN" \
  test "$(ls "$roaming_morven" 2>/dev/null | tr '\n' ' ')" = "MORVEN.INI ~morven-notes.tmp "

say "the uninstaller's rule for MORVEN's own files"
# MORVEN's own files are hidden until they take their names: a hidden file of the settings save's
# neighbour shape goes; the same name unmarked, and hidden files of other shapes, are the user's.
rm -rf "$programs" "$roaming_morven"
check "the installer for the name rule installs" run "$setup" /S
own="~morven4242-0.MORVEN.INI.tmp ~morven7-12.MORVEN.INI.tmp"
unmarked="~morven4243-0.MORVEN.INI.tmp"
others="~Morven4242-0.MORVEN.INI.tmp ~morven-.MORVEN.INI.tmp ~morven04-1.MORVEN.INI.tmp ~morven1-2.morven.ini.tmp
        ~morven1-x2.MORVEN.INI.tmp ~morven12345678901-1.MORVEN.INI.tmp ~morven1-2.MORVEN.INI.tmp.txt"
for name in $own $unmarked $others; do
  printf '[MORVEN]\r\n' >"$programs/$name"
done
for name in $own $others; do
  run attrib +h "$win_programs\\$name"
done
check "the uninstaller for the name rule uninstalls" uninstall_silently
kept=$(for name in $unmarked $others; do echo "$name"; done | LC_ALL=C sort | tr '\n' ' ')
check "in the program folder only MORVEN's own go ($(ls -A "$programs" | LC_ALL=C sort | tr '\n' ' '))" \
  test "$(ls -A "$programs" | LC_ALL=C sort | tr '\n' ' ')" = "$kept"
rm -rf "$programs" "$roaming_morven"

say "the uninstaller's box, ticked"
# Its page on a display of its own, the box ticked by its key (Alt+D), then Enter: the settings in
# AppData go, a file of the user's there stays, and with it the folder.
check "the installer for the ticked box installs" run "$setup" /S
mkdir -p "$roaming_morven"
settings "(fixed)" >"$roaming_morven/MORVEN.INI"
printf 'my notes\r\n' >"$roaming_morven/notes.txt"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/display"
rm -f "$work/display"
run reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f
wineserver -k
export DISPLAY=":$number"
run "$win_programs\\uninstall.exe"
ticked=""
if timeout 60 xdotool search --sync --onlyvisible --name 'MORVEN アンインストール' >/dev/null; then
  sleep 2
  xdotool key alt+d
  sleep 1
  xdotool key Return
  for _ in $(seq 60); do
    run reg query "$uninstall_key" || { ticked=1; break; }
    sleep 1
  done
fi
check "the uninstaller with its box ticked uninstalls" test -n "$ticked"
check "the ticked box removes MORVEN.INI in AppData, the user's file stays ($(ls "$roaming_morven" 2>/dev/null | tr '\n' ' '))" \
  test "$(ls "$roaming_morven" 2>/dev/null | tr '\n' ' ')" = "notes.txt "
wineserver -k
kill "$xvfb" 2>/dev/null
unset DISPLAY
run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
rm -rf "$programs" "$roaming_morven"

say "install for all users"
# Wine's user is an administrator. An install for all users writes the registry's 64-bit view,
# which `wine reg` reads with /reg:64.
all_programs="$WINEPREFIX/drive_c/Program Files/MORVEN"
win_all_programs='C:\Program Files\MORVEN'
all_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MORVEN'
all_verb='HKLM\Software\Classes\SystemFileAssociations\.dxf\shell\MORVEN\command'
active_setup='HKLM\Software\Microsoft\Active Setup\Installed Components\MORVEN'
common_start="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/MORVEN"
common_desktop="$WINEPREFIX/drive_c/users/Public/Desktop/MORVEN.lnk"
check "a silent install for all users ends with 0" run "$setup" /S /ALLUSERS
check "for all users: the 64-bit morven.exe in Program Files" same_file "$work/zip64/MORVEN/morven.exe" "$all_programs/morven.exe"
check "for all users: nothing in this user's programs" test ! -e "$programs"
check "for all users: the Start menu of all users starts morven.exe" \
  test "$(lnk_target "$common_start/MORVEN.lnk")" = "$win_all_programs\\morven.exe"
check "for all users: the desktop of all users" test "$(lnk_target "$common_desktop")" = "$win_all_programs\\morven.exe"
reg_value() { wine reg query "$1" /v "$2" /reg:64 </dev/null 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"; }
reg_default() { wine reg query "$1" /ve /reg:64 </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ *([^)]*) *REG_[A-Z]* *//p'; }
check "for all users: the verb under HKLM starts the program" \
  test "$(reg_default "$all_verb")" = "\"$win_all_programs\\morven.exe\" \"%1\""
check "for all users: the entry under HKLM names the folder" test "$(reg_value "$all_key" InstallLocation)" = "$win_all_programs"
check "for all users: no entry of this user's" bash -c "! wine reg query '$uninstall_key' </dev/null >/dev/null 2>&1"
check "for all users: this user's Send To entry" test "$(lnk_target "$send_to")" = "$win_all_programs\\morven.exe"
stub=$(reg_value "$active_setup" StubPath)
check "for all users: Active Setup makes each user's Send To entry ($stub)" \
  test "$stub" = "\"$win_all_programs\\uninstall.exe\" /SENDTO"
# What Active Setup runs at another user's sign-in, run here.
rm -f "$send_to"
run "$win_all_programs\\uninstall.exe" /SENDTO
for _ in $(seq 20); do [ -e "$send_to" ] && break; sleep 0.5; done
check "for all users: the Active Setup stub makes the Send To entry" test "$(lnk_target "$send_to")" = "$win_all_programs\\morven.exe"
check "for all users: the stub uninstalled nothing" test -s "$all_programs/morven.exe"
mkdir -p "$roaming_morven" && settings "(fixed)" >"$roaming_morven/MORVEN.INI"
check "for all users: Send To converts" converts "$users/Documents" "$win_users\\Documents" "$(lnk_target "$send_to")"
check "the silent uninstall for all users ends" uninstall_silently "$win_all_programs" "$all_key"
check "for all users: the program folder is gone" test ! -e "$all_programs"
check "for all users: the verb under HKLM is gone" bash -c "! wine reg query '$all_verb' /reg:64 </dev/null >/dev/null 2>&1"
check "for all users: the Active Setup entry is gone" bash -c "! wine reg query '$active_setup' /reg:64 </dev/null >/dev/null 2>&1"
check "for all users: the shortcuts are gone" test ! -e "$common_start" -a ! -e "$common_desktop" -a ! -e "$send_to"
check "for all users: the settings in AppData stay" test -s "$roaming_morven/MORVEN.INI"
rm -rf "$roaming_morven"
wineserver -k

say "silent install (32-bit Windows)"
new_prefix "$work/prefix32" win32
check "the silent install on 32-bit Windows ends with 0" run "$setup" /S
check "the 32-bit morven.exe is installed on 32-bit Windows" same_file "$work/zip32/MORVEN/morven.exe" "$programs/morven.exe"
settings "(fixed)" >"$programs/MORVEN.INI"
check "Send To MORVEN converts on 32-bit Windows" converts "$users/Documents" "$win_users\\Documents" \
  "$(lnk_target "$send_to")"
wineserver -k

if [ "$failures" -eq 0 ]; then
  say "all passed"
  rm -rf "$work"
else
  say "$failures failed; Wine's output: $work/wine.log"
fi
[ "$failures" -eq 0 ]
