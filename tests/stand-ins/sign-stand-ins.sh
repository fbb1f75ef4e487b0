#!/bin/sh
# Makes the signature variants of the stand-in product installer: signed with the test
# certificate that also signs the installer builds (scripts/make-test-cert), unsigned, signed
# then altered, signed by another maker's throwaway certificate, signed by a fresh key whose
# certificate carries our maker's very name (an impostor), and signed with a renewed
# certificate of our maker's key. Two larger signed ones (8 MiB and 12 MiB and a bit, padded
# before signing: the loader ignores what follows the image, the signature covers it) serve
# the downloads of several ranges.
# usage: sign-stand-ins.sh INSTALLER.exe OUTDIR SIGNER-NAME
set -eu
in=$1; out=$2; signer=$3
mkdir -p "$out"
rm -f "$out"/standin-*.exe  # the signing tool never overwrites
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
usage="-addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning"
cert() {  # name cn
  # shellcheck disable=SC2086
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=$2" $usage \
    -keyout "$work/$1.key" -out "$work/$1.crt" >/dev/null 2>&1
}
# The installer builds' test certificate when it names this signer (the test builds), else
# a throwaway one that does (a shipped build's settings, where these tests only compile).
maker=$("$(dirname "$0")/../../scripts/make-test-cert")
if [ "$(openssl x509 -in "$maker/cert.pem" -noout -subject -nameopt multiline | sed -n 's/^ *commonName *= *//p')" = "$signer" ]; then
  cp "$maker/cert.pem" "$work/maker.crt"
  cp "$maker/key.pem" "$work/maker.key"
else
  cert maker "$signer"
fi
cert other "Someone Else Test Signing"
cert impostor "$signer"
# shellcheck disable=SC2086
openssl req -x509 -new -key "$work/maker.key" -sha256 -days 60 -subj "/CN=$signer" $usage \
  -out "$work/renewed.crt" >/dev/null 2>&1
cp "$in" "$out/standin-unsigned.exe"
osslsigncode sign -certs "$work/maker.crt" -key "$work/maker.key" -h sha256 -n "Krovlin" \
  -in "$in" -out "$out/standin-signed.exe" >/dev/null
osslsigncode sign -certs "$work/other.crt" -key "$work/other.key" -h sha256 -n "Krovlin" \
  -in "$in" -out "$out/standin-wrong-signer.exe" >/dev/null
osslsigncode sign -certs "$work/impostor.crt" -key "$work/impostor.key" -h sha256 -n "Krovlin" \
  -in "$in" -out "$out/standin-impostor.exe" >/dev/null
osslsigncode sign -certs "$work/renewed.crt" -key "$work/maker.key" -h sha256 -n "Krovlin" \
  -in "$in" -out "$out/standin-renewed.exe" >/dev/null
# pad IN SIZE OUT: IN padded to SIZE bytes with a pattern no range could be mistaken for.
pad() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
size = int(sys.argv[2])
pattern = bytes(((i * 7 + i // 1000) % 251) for i in range(len(data), size))
open(sys.argv[3], "wb").write(data + pattern)
PY
}
for size in 8388608 12583233; do
  pad "$in" "$size" "$work/padded.exe"
  osslsigncode sign -certs "$work/maker.crt" -key "$work/maker.key" -h sha256 -n "Krovlin" \
    -in "$work/padded.exe" -out "$out/standin-signed-$size.exe" >/dev/null
  rm -f "$work/padded.exe"
done
# One byte of the signed code changed: the signature no longer matches the file.
cp "$out/standin-signed.exe" "$out/standin-altered.exe"
printf '\377' | dd of="$out/standin-altered.exe" bs=1 seek=1100 conv=notrunc 2>/dev/null
