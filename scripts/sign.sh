#!/usr/bin/env bash
# Signs a Windows program in place with osslsigncode and verifies the signature; release.sh and
# makensis (for the uninstaller and the installer) call it. The certificate is MORVEN_SIGN_PFX,
# its password in the file MORVEN_SIGN_PASSFILE. The signing time is the commit's, so that a
# signed release is as reproducible as an unsigned one.
#   sign.sh FILE
set -euo pipefail
file=$1
signed="$file.signed"
osslsigncode sign -pkcs12 "$MORVEN_SIGN_PFX" -readpass "$MORVEN_SIGN_PASSFILE" -h sha256 \
  -n MORVEN -time "${SOURCE_DATE_EPOCH:?}" -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
# Verified against the system's authorities and the certificates in the PKCS#12 file, so that a
# self-signed certificate verifies against itself.
chain=$(mktemp)
trap 'rm -f "$chain"' EXIT
openssl pkcs12 -in "$MORVEN_SIGN_PFX" -passin "file:$MORVEN_SIGN_PASSFILE" -nokeys -out "$chain" 2>/dev/null
[ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >>"$chain"
osslsigncode verify -CAfile "$chain" -in "$file" >/dev/null ||
  { echo "sign.sh: the signature of $file does not verify" >&2; exit 1; }
