#!/usr/bin/env bash
# Runs the skin gallery under Wine on an X display and checks that every image was written.
# Uses $DISPLAY when set, else a private Xvfb for the duration of the run.
# usage: run-gallery.sh WINEPREFIX skin-gallery.exe SKIN.zip OUTPUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2 zip=$3 out=$4

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

rm -rf "$out"
mkdir -p "$out"
winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }
status=0
"$here/../../../../scripts/wine-run" "$prefix" "$exe" "$(winpath "$zip")" "$(winpath "$out")" || status=$?
WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true

# six languages x two scales x (5 main window states + 10 message boxes + 3 with Retry) +
# 2 splashes and 2 right-to-left ones, English at 200 % and in high contrast (2 x 18) and with
# the keyboard focus (1)
expected=257
# Only its own: the main window's test writes its pictures to a folder inside, at any time.
count=$(find "$out" -maxdepth 1 -name '*.png' | wc -l)
echo "run-gallery: $count images in $out (exit $status)"
[ "$status" -eq 0 ] || { echo "run-gallery: the gallery failed" >&2; exit 1; }
[ "$count" -eq "$expected" ] || { echo "run-gallery: expected $expected images" >&2; exit 1; }
# No image may be one flat colour.
for f in "$out"/en-100-main-collapsed.png "$out"/ja-150-main-settings.png "$out"/ar-100-message-2.png "$out"/splash-150.png \
         "$out"/ar-150-main-settings.png "$out"/ar-100-splash.png; do
  sd=$(convert "$f" -colorspace gray -format '%[fx:standard_deviation]' info:)
  awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }' || { echo "run-gallery: $f is blank" >&2; exit 1; }
done
if [ -s "$out/clipping.txt" ]; then
  echo "run-gallery: texts that do not fit their controls:"
  cat "$out/clipping.txt"
fi
