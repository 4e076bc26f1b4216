#!/usr/bin/env bash
# Builds everything and runs every test tier: the unit tests natively, then the Win32 services
# tier and the end-to-end tier under Wine, for 64-bit and 32-bit Windows. Installs what is missing.
set -uo pipefail
cd "$(dirname "$0")"
bash scripts/setup-debian.sh || exit 1

failed=0
step() { "$@" || { echo "FAILED: $*" >&2; failed=1; }; }

# Native: the unit tier.
if cmake --preset native >/dev/null && cmake --build --preset native; then
  step ctest --preset native
else
  echo "FAILED: native build" >&2; failed=1
fi

# Windows: both targets, tested under Wine with its server started detached (CTest would
# otherwise wait on the pipe the server inherits).
bash scripts/wine-prefix.sh start
trap 'bash scripts/wine-prefix.sh stop' EXIT
for target in win64 win32; do
  if cmake --preset "$target" >/dev/null && cmake --build --preset "$target"; then
    step ctest --preset "$target"
  else
    echo "FAILED: $target build" >&2; failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "Some tiers failed." >&2
  exit 1
fi
echo "All tiers passed."
