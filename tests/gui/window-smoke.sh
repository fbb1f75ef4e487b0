#!/usr/bin/env bash
# Starts a Windows program under Wine, waits for its top-level window by title, photographs
# the screen and checks that the window really is drawn there (not blank).
# Uses $DISPLAY when set, else a private Xvfb for the duration of the test.
# usage: window-smoke.sh WINEPREFIX PROGRAM.exe TITLE SCREENSHOT.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2 title=$3 shot=$4
mkdir -p "$(dirname "$shot")"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

"$here/../../scripts/wine-run" "$prefix" "$exe" >/dev/null 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

win=""
for _ in $(seq 1 120); do
  win=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "window-smoke: $exe ended before showing a window" >&2; exit 1; }
  sleep 0.5
done
[ -n "$win" ] || { echo "window-smoke: no window titled '$title' within 60 s" >&2; exit 1; }
sleep 1  # let it paint

eval "$(xdotool getwindowgeometry --shell "$win")"
import -window root "$shot"
echo "window-smoke: '$title' at ${X},${Y} size ${WIDTH}x${HEIGHT}; screenshot $shot"
[ "$WIDTH" -ge 200 ] && [ "$HEIGHT" -ge 100 ] || { echo "window-smoke: window too small" >&2; exit 1; }

# The window's area must hold a picture, not one flat colour.
sd=$(convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace gray -format '%[fx:standard_deviation]' info:)
awk -v sd="$sd" 'BEGIN { exit !(sd > 0.01) }' || { echo "window-smoke: window area is blank (sd=$sd)" >&2; exit 1; }
