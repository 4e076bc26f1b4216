#!/usr/bin/env bash
# Builds everything and runs every test tier: the unit and fault tiers natively (also under the
# sanitizers, with the fuzz targets), then the Win32 services
# tier and the end-to-end tier under Wine, for 64-bit and 32-bit Windows, the windows again at
# 150 % scaling, the release with its installer, and last the README's run command as a newcomer
# meets it, in a fresh clone. Installs what is missing.
set -uo pipefail
cd "$(dirname "$0")"
# One run at a time per checkout: its builds and Wine prefixes under build/ are shared with
# morven.sh, which takes the same lock for its build. flock holds it, not the programs started.
mkdir -p build
if [ -z "${MORVEN_BUILD_LOCKED:-}" ]; then
  flock -n build/.build.lock true || echo "test.sh: waiting for another build of this checkout to end" >&2
  MORVEN_BUILD_LOCKED=1 exec flock -o build/.build.lock bash "$PWD/$(basename "$0")" "$@"
fi
bash scripts/setup-debian.sh || exit 1

failed=0
passed=0
step() {
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $*" >&2; failed=$((failed + 1)); fi
}

# Native: the unit and fault-injection tiers; then the same with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), with each fuzz target run for a short fixed time.
for preset in native native-asan; do
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
    step ctest --preset "$preset"
  else
    echo "FAILED: $preset build" >&2; failed=$((failed + 1))
  fi
done

# Every Wine process that a tier starts ends with the tier, passed or failed, stopped by its
# process id: those of the tiers' own prefixes, all of them here (the newcomer's and the
# installer's under their folders). Each tier's server and Wine's services start detached, and
# tests/support/wine-run gives the programs files in place of our output, so that nothing a tier
# leaves running holds CTest's pipe or ours.
wine_tiers=("$PWD/build/wineprefix" "$PWD/build/wineprefix-150" "$PWD/build/installer-test" "$PWD/build/newcomer")
end_wine() { bash scripts/wine-prefix.sh end "${wine_tiers[@]}"; }
trap 'end_wine; bash scripts/wine-prefix.sh stop; MORVEN_WINEPREFIX="$PWD/build/wineprefix-150" bash scripts/wine-prefix.sh stop' EXIT
wine_step() { step "$@"; end_wine; }

# Windows: both targets, tested under Wine.
for target in win64 win32; do
  if cmake --preset "$target" >/dev/null && cmake --build --preset "$target"; then
    bash scripts/wine-prefix.sh start
    wine_step ctest --preset "$target"
  else
    echo "FAILED: $target build" >&2; failed=$((failed + 1))
  fi
done

# At 150 % scaling (144 dots per inch), in a prefix of its own: the form windows, the progress
# window, whose bar must still fill its track, the settings window's layout and the About window.
# Each with a bound, as under CTest (a few seconds each here).
if [ -x build/win64/tests/win32_tests.exe ] && [ -x build/win64/tests/e2e_tests.exe ]; then
  scaled="$PWD/build/wineprefix-150"
  MORVEN_WINEPREFIX="$scaled" MORVEN_WINE_DPI=144 bash scripts/wine-prefix.sh start
  step timeout 120 env MORVEN_WINEPREFIX="$scaled" tests/support/wine-run build/win64/tests/win32_tests.exe \
    --gtest_filter='FormWindow*:DefaultFont*'
  wine_step timeout 120 env MORVEN_WINEPREFIX="$scaled" MORVEN_EXE="$PWD/build/win64/morven.exe" \
    tests/support/wine-run build/win64/tests/e2e_tests.exe \
    --gtest_filter='*ProgressWindow*:*SettingsWindowTest.Layout*:*AboutWindow*'
fi

# The release: scripts/release.sh twice the same and once signed, then the installer and the
# zips under Wine in fresh prefixes of their own.
wine_step bash tests/installer/installer_test.sh

# ./morven.sh in a fresh clone of this checkout, which has built nothing yet and has a Wine
# prefix and a display of its own: the first run, stopped once by Ctrl-C, then the welcome and
# ten files with blanks and other characters of note in their names (30 to 40 s here).
wine_step bash tests/runner/newcomer_test.sh

echo "tiers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
