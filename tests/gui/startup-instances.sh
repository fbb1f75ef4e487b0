#!/usr/bin/env bash
# The real installer against the stand-in services, on an X display:
#  1. first run on this machine (no "GA_PC" marker): a second start while the first one is
#     still loading its product record, and a third once its window shows, both end with 0;
#     one window; the collector gets one run's events: Start, SysOS (" 64bit"), SysLanguage,
#     1.Launch; the marker is "1" afterwards;
#  2. a later run with the marker present: only Start and 1.Launch.
# Needs the stand-in services running (tests/servers/product_service_stubs.py).
# usage: startup-instances.sh WINEPREFIX KrovlinSetup.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2
run="$here/../../scripts/wine-run"
export WINEPREFIX="$prefix"
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"

stub=http://127.0.0.1:18703
collector=http://127.0.0.1:18706
key='HKLM\SOFTWARE\Quorvelant\Downloader2.5.0'
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "startup-instances: $*" >&2; exit 1; }

# wait_for SECONDS COMMAND...: polls the condition every half second, up to the bound.
wait_for() {
  local bound=$1; shift
  for _ in $(seq 1 $((bound * 2))); do "$@" && return 0; sleep 0.5; done
  return 1
}
windows() { xdotool search --onlyvisible --name '^Krovlin$' 2>/dev/null | wc -l; }
window_shown() { [ "$(windows)" -ge 1 ]; }
loading_started() { [ "$(curl -s "$stub/__arrived?path=/QueryDownloader")" -ge 1 ] 2>/dev/null; }
# The collector's events as "category action label" lines, in arrival order.
events() {
  curl -s "$collector/__requests?path=/collect" | /usr/bin/python3 -c '
import sys
from urllib.parse import parse_qs
for line in sys.stdin:
    body = line.rstrip("\n").split("\t")[4]
    q = {k: v[0] for k, v in parse_qs(body, keep_blank_values=True).items()}
    print(q.get("ec", ""), q.get("ea", ""), q.get("el", ""), sep="|")'
}
launched() { events | grep -q '^Download|1.Launch|'; }
actions() { events | cut -d'|' -f1,2 | tr '\n' ' '; }

start_first() {
  "$run" "$prefix" "$exe" >/dev/null 2>&1 &
  first=$!
}
# A later start must end by itself with 0.
second_start() {
  local code=0
  timeout 120 "$run" "$prefix" "$exe" >/dev/null 2>&1 || code=$?
  [ "$code" -eq 0 ] || fail "a second start ended with $code ($1)"
}

# ---- 1. first run, with two more starts ----
curl -sf "$stub/__reset" >/dev/null || fail "stand-in services are not running"
"$run" "$prefix" reg delete "$key" /v GA_PC /f >/dev/null 2>&1 || true
# The configuration service answers late: the first instance is still loading for a while.
curl -sf -X POST "$stub/__set?path=/QueryDownloader&status=404&delay=8000" >/dev/null
start_first
wait_for 120 loading_started || fail "the first start never asked for its product record"
# The window shows at once, while its product record is still on the way.
second_start "while the first was loading"
wait_for 180 window_shown || fail "no window within 180 s"
second_start "with the first one's window on screen"
[ "$(windows)" -eq 1 ] || fail "$(windows) windows on screen"
wait_for 120 launched || fail "no 1.Launch event reached the collector: $(actions)"
kill "$first" 2>/dev/null || true; wineserver -k 2>/dev/null || true; first=""

evs=$(events)
echo "first run events:"; echo "$evs" | sed 's/^/  /'
count() { echo "$evs" | grep -c "^$1|" || true; }
[ "$(count 'CrashRate|Start')" -eq 1 ] || fail "Start sent $(count 'CrashRate|Start') times"
[ "$(count 'Download|1.Launch')" -eq 1 ] || fail "1.Launch sent $(count 'Download|1.Launch') times"
[ "$(count 'PC|SysOS')" -eq 1 ] || fail "SysOS sent $(count 'PC|SysOS') times on a first run"
[ "$(count 'PC|SysLanguage')" -eq 1 ] || fail "SysLanguage sent $(count 'PC|SysLanguage') times on a first run"
echo "$evs" | grep -q '^PC|SysOS|.* 64bit$' || fail "the SysOS label does not end with ' 64bit'"
order=$(echo "$evs" | cut -d'|' -f2 | grep -xE 'Start|SysOS|SysLanguage|1.Launch' | tr '\n' ' ')
[ "$order" = "Start SysOS SysLanguage 1.Launch " ] || fail "events in the order: $order"
"$run" "$prefix" reg query "$key" /v GA_PC 2>/dev/null | grep -q 'REG_SZ[[:space:]]*1' || fail "GA_PC is not 1 after the first run"

# ---- 2. marker present ----
curl -sf "$stub/__reset" >/dev/null
start_first
wait_for 180 launched || fail "no 1.Launch event on the second run: $(actions)"
wait_for 60 window_shown || fail "no window on the second run"
kill "$first" 2>/dev/null || true; wineserver -k 2>/dev/null || true; first=""
evs=$(events)
echo "run with the marker present:"; echo "$evs" | sed 's/^/  /'
[ "$(count 'CrashRate|Start')" -eq 1 ] && [ "$(count 'Download|1.Launch')" -eq 1 ] || fail "Start/1.Launch missing"
[ "$(count 'PC|SysOS')" -eq 0 ] && [ "$(count 'PC|SysLanguage')" -eq 0 ] || fail "system events sent again"
echo "startup-instances: passed"
