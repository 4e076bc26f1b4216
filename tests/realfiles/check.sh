#!/usr/bin/env bash
# The cut proved on real DXF files from other programs (Debian's librecad-data, assimp-testmodels
# and openscad-testing-data): each gets the modeller's comment group as lines 5 and 6, and its cut
# copy must be the original byte for byte and load in ezdxf and assimp as the original does.
# Usage: check.sh REAL_DXF_CUT
set -uo pipefail
tool=$1
folders=(/usr/share/librecad /usr/share/assimp/models /usr/share/openscad)
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || { echo "missing $folder: run scripts/setup-debian.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "${folders[@]}" -iname '*.dxf' -type f | sort >"$work/list"
echo "$(wc -l <"$work/list") DXF files"
"$tool" "$work" <"$work/list" | tail -n 20 || exit 1

/usr/bin/python3 "$(dirname "$0")/load_compare.py" "$work/pairs.tsv" || exit 1

# assimp: what it reports of the scene, without the lines that name the file or time the import.
info() { assimp info "$1" 2>&1 | sed -n '/^Memory consumption/,$p'; echo "exit ${PIPESTATUS[0]}"; }
export -f info
tr '\t' '\n' <"$work/pairs.tsv" | xargs -d '\n' -n 2 -P 4 bash -c '
  if [ "$(info "$0")" != "$(info "$1")" ]; then echo "assimp reads differently: $0"; fi' >"$work/assimp"
loaded=$(cut -f1 "$work/pairs.tsv" | head -n 50 | xargs -d '\n' -n 1 bash -c 'info "$0" | grep -q "^exit 0" && echo ok' | wc -l)
if [ -s "$work/assimp" ]; then
  cat "$work/assimp"
  exit 1
fi
echo "assimp: all $(wc -l <"$work/pairs.tsv") pairs read alike ($loaded of the first 50 originals load)"
