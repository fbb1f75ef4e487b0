# Helpers of the main-window GUI tests: the local services, the installer under Wine on the
# X display, clicks at window-relative points, the events that reached the collector and
# the run's log. Sourced by main-window.sh; every wait has a bound and waits for its event.
set -euo pipefail

: "${WINEPREFIX:?}" "${EXE:?}" "${OUT:?}"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
STUBS="$ROOT/tests/servers/product_service_stubs.py"
PIDFILE="$OUT/stubs.pid"
APP_PID=""
HOST_PID=""
WIN=""
. "$ROOT/scripts/lib/online.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# User languages for Wine come from the locale; built privately, the system's stay as they are.
locale_for() {
  local name=$1 dir="$OUT/../gui-locales"
  mkdir -p "$dir"
  # Built aside and renamed into place: tests running side by side may want the same one.
  if [ ! -d "$dir/$name.UTF-8" ]; then
    local tmp
    tmp=$(mktemp -d "$dir/.build.XXXXXX")
    localedef -i "$name" -f UTF-8 "$tmp/$name.UTF-8" >/dev/null 2>&1 &&
      mv -T "$tmp/$name.UTF-8" "$dir/$name.UTF-8" 2>/dev/null
    rm -rf "$tmp"
  fi
  [ -d "$dir/$name.UTF-8" ] || fail "cannot build locale $name"
  echo "$dir"
}

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  /usr/bin/python3 "$STUBS" --stop "$PIDFILE" 2>/dev/null || true
}
trap cleanup EXIT

start_services() {
  /usr/bin/python3 "$STUBS" --background "$PIDFILE" || fail "local services did not start"
}

# start_download_host DIR PORT: the tests' file server serving DIR on 127.0.0.1:PORT
start_download_host() {
  /usr/bin/python3 "$ROOT/tests/servers/misbehaving_http.py" --root "$1" --port "$2" >"$OUT/host.out" 2>&1 &
  HOST_PID=$!
  for _ in $(seq 1 40); do
    grep -q '^PORT ' "$OUT/host.out" && return 0
    sleep 0.25
  done
  fail "the download host did not start"
}

# No installer running, a fresh log and no earlier work folder.
fresh_run() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"/drive_c/ProgramData/Quorvelant/krovlin_wpf_qv* 2>/dev/null || true
}

# start_app LANGUAGE  (a glibc locale name such as de_DE, or C)
start_app() {
  local lang=$1
  fresh_run
  if [ "$lang" = C ]; then
    LANG=C LC_ALL= "$ROOT/scripts/wine-run" "$WINEPREFIX" "$EXE" >"$OUT/app.out" 2>&1 &
  else
    LOCPATH=$(locale_for "$lang") LANG="$lang.UTF-8" LC_ALL= \
      "$ROOT/scripts/wine-run" "$WINEPREFIX" "$EXE" >"$OUT/app.out" 2>&1 &
  fi
  APP_PID=$!
  WIN=$(wait_window 120) || { show_stall; fail "no main window"; }
  # The install button becomes usable once the product record is there and the start
  # language applied (its event is the last step of the window's initialisation).
  wait_log "Request For Product Config" 120
  for _ in $(seq 1 120); do
    grep -q '^DownloaderInfo00|LanguageSetting|' <<<"$(events)" && { sleep 0.5; return 0; }
    sleep 0.5
  done
  fail "the start language was not applied"
}

# What a start that shows no window left behind: the program's output, the Windows processes
# and whether the display answers, with its windows.
show_stall() {
  echo "-- program output:" >&2
  tail -n 20 "$OUT/app.out" >&2
  echo "-- Windows processes (every slot's):" >&2
  ps -o pid=,stat=,etime=,args= -p "$(pgrep -d, -f '\.exe|wineserver')" >&2
  echo "-- display $DISPLAY: $(xdotool getdisplaygeometry 2>&1); its windows:" >&2
  xdotool search --name '.' getwindowname %@ 2>/dev/null | head -n 20 >&2
}

# wait_window SECONDS: the visible main window's X id
wait_window() {
  local bound=$1 w=""
  for _ in $(seq 1 $((bound * 2))); do
    w=$(xdotool search --onlyvisible --name '^Krovlin$' 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.5
  done
  return 1
}

geometry() { xdotool getwindowgeometry --shell "$WIN"; }
width_height() { eval "$(geometry)"; echo "${WIDTH}x${HEIGHT}"; }

wait_height() {
  local want=$1
  for _ in $(seq 1 40); do
    eval "$(geometry)"
    [ "$HEIGHT" = "$want" ] && return 0
    sleep 0.25
  done
  fail "window height $HEIGHT, expected $want"
}

# Points of the main window at 100 % (layout pixels of InstallSetting.xml and its includes),
# "DX DY" for click; regions "WxH+DX+DY" for region_diff.
INSTALL_BTN="325 252"
INSTALL_BTN_REGION="200x40+225+232"
START_BTN=$INSTALL_BTN  # the finished page's Start stands where Install stood
LICENCE_BOX="33 308"
LICENCE_LINK="260 307"
SETTING_LINK="585 307"
CLOSE_BTN="629 20"
HIDE_BTN="565 333"
LANGUAGE_COMBO="320 398"
FOLDER_BOX="250 470"
FOLDER_BOX_REGION="470x28+30+456"
BROWSE_BTN="565 470"
# language_item N: item N (from 0) of the language list open below its combo
language_item() { echo "320 $((412 + 28 * $1 + 14))"; }

# click DX DY: a point of the main window
click() {
  eval "$(geometry)"
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}

# press WINDOW KEYS...: keys as the user types them, to a window that has the X focus first
# (with the focus nowhere, keys would go to whatever lies under the pointer).
press() {
  local w=$1
  shift
  timeout 10 xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key --window "$w" "$@"
  sleep 0.3
}

key() { press "$WIN" "$@"; }

shot() {
  sleep 1  # the panel's slide and the repaint after a resize reach the screen first
  eval "$(geometry)"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  echo "$OUT/$1.png"
}

# How different two screenshots are in a region W H X Y (pixels that differ).
region_diff() {
  local a=$1 b=$2 region=$3
  convert "$a" -crop "$region" +repage "$OUT/region-a.png"
  convert "$b" -crop "$region" +repage "$OUT/region-b.png"
  compare -metric AE -fuzz 8% "$OUT/region-a.png" "$OUT/region-b.png" null: 2>&1 | cut -d' ' -f1 || true
}

# Events at the collector as "category|action|label", one a line.
events() {
  curl -s 'http://127.0.0.1:18706/__requests?path=/collect' | cut -f5 |
    /usr/bin/python3 -c '
import sys, urllib.parse
for line in sys.stdin:
    q = urllib.parse.parse_qs(line.strip().replace("\\t", "\t"), keep_blank_values=True)
    print("%s|%s|%s" % (q.get("ec", [""])[0], q.get("ea", [""])[0], q.get("el", [""])[0]))'
}

# wait_event "cat|action|label" [SECONDS]
wait_event() {
  local want=$1 bound=${2:-60}
  for _ in $(seq 1 $((bound * 2))); do
    grep -qxF "$want" <<<"$(events)" && return 0
    sleep 0.5
  done
  events >&2
  fail "event $want did not arrive"
}

count_event() { grep -cxF "$1" <<<"$(events)" || true; }

reset_events() { curl -s 'http://127.0.0.1:18706/__reset' >/dev/null; }

# No folder yet (a new prefix) is no log yet, not a failure.
log_file() { find "$WINEPREFIX"/drive_c/ProgramData/Quorvelant -name 'krovlin_wpf_qv*.log' 2>/dev/null | head -n 1 || true; }

wait_log() {
  local text=$1 bound=${2:-60} f
  for _ in $(seq 1 $((bound * 2))); do
    f=$(log_file)
    [ -n "$f" ] && grep -qF -- "$text" "$f" && return 0
    sleep 0.5
  done
  fail "log line '$text' did not appear"
}

app_running() { kill -0 "$APP_PID" 2>/dev/null; }

wait_exit() {
  local bound=${1:-60}
  for _ in $(seq 1 $((bound * 2))); do
    app_running || return 0
    sleep 0.5
  done
  fail "the installer did not end"
}

# Other visible top-level windows of the installer (message box, folder dialog).
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$w" = "$WIN" ] && continue
    local name
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    [ -n "$name" ] && [ "$name" != "Default IME" ] && { echo "$w"; return 0; }
  done
  return 1
}

# The installer's own message box: a toolkit window titled "MSGUIDemo", 500 by 190.
BOX_YES="275 156"
BOX_NO="405 156"
BOX_CLOSE="484 15"
find_box() { xdotool search --onlyvisible --name '^MSGUIDemo$' 2>/dev/null | head -n 1 || true; }

wait_box() {
  local b
  for _ in $(seq 1 60); do
    b=$(find_box)
    [ -n "$b" ] && { sleep 0.5; echo "$b"; return 0; }
    sleep 0.5
  done
  return 1
}

wait_no_box() {
  for _ in $(seq 1 40); do
    [ -z "$(find_box)" ] && return 0
    sleep 0.25
  done
  fail "the message box stayed open"
}

# box_click BOX DX DY: a point of the message box
box_click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
}

box_shot() {
  sleep 1
  import -window "$1" "$OUT/$2.png"
  echo "$OUT/$2.png"
}

wait_other_window() {
  for _ in $(seq 1 60); do
    other_window && return 0
    sleep 0.5
  done
  return 1
}
