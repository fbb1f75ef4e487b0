#!/usr/bin/env bash
# Installs from the window into folders named outside the ANSI code page (Wine's is 1252
# here), with blanks, and long, each with the user's temporary folder named the same way:
# the folder entered in the settings page's path field, Install, the finished page; the
# stand-in product installer got that folder as /DIR, the product landed there, and its /LOG
# file and our log lie in the work folder. The settings page with the folder is photographed.
#   polish    C:\Programy Łódź Żółć
#   cyrillic  C:\Программы Дмитрий
#   cjk       C:\程序 名前 프로그램
#   blanks    C:\Window  Test\two  blanks here
#   long      a quote-free path of about 200 characters
# The services, the download host and the product record are set up once for every case.
# usage: install-paths.sh WINEPREFIX KrovlinSetup.exe OUTPUT-DIR [CASE...]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export WINEPREFIX=$1 EXE=$2
export OUT=$3/install-paths
shift 3
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(polish cyrillic cjk blanks long)
rm -rf "$OUT" && mkdir -p "$OUT"
. "$(dirname "$0")/gui-lib.sh"

# case -> install folder below C:\ and the temporary folder below C:\ ("\" separates folders)
install_name() {
  case "$1" in
    polish) echo 'Programy Łódź Żółć' ;;
    cyrillic) echo 'Программы Дмитрий' ;;
    cjk) echo '程序 名前 프로그램' ;;
    blanks) echo 'Window  Test\two  blanks here' ;;
    long) echo "$(printf 'Folder%02d_abcdefghij\\' $(seq 1 10))end" ;;
    *) return 1 ;;
  esac
}
temp_name() {
  case "$1" in
    polish) echo 'Temp Łukasz Żółć' ;;
    cyrillic) echo 'Временные файлы' ;;
    cjk) echo '临时 一時 임시' ;;
    blanks) echo 'Temp  two  blanks' ;;
    long) echo "$(printf 'Temp%02d_abcdefghij\\' $(seq 1 6))end" ;;
    *) return 1 ;;
  esac
}

# Wine turns the command line and the environment into wide text by the host's locale.
wine_utf8() { LC_ALL=C.UTF-8 "$ROOT/scripts/wine-run" "$WINEPREFIX" "$@" >/dev/null 2>&1; }

set_user_temp() {
  wine_utf8 reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "$1" /f || fail "cannot set TEMP"
  wine_utf8 reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$1" /f || fail "cannot set TMP"
}

restore_user_temp() {
  wine_utf8 reg delete 'HKCU\Environment' /v TEMP /f || true
  wine_utf8 reg delete 'HKCU\Environment' /v TMP /f || true
  wineserver -k 2>/dev/null || true
}

# --- set-up shared by the cases ---------------------------------------------------------
build=$(cd "$(dirname "$EXE")/.." && pwd)
standin="$build/tests/stand-ins/signed/standin-signed.exe"
[ -f "$standin" ] || fail "no stand-in product installer at $standin"
ensure_online || fail "cannot add a network interface to this namespace"
start_services
mkdir -p "$OUT/host/files"
cp "$standin" "$OUT/host/files/krovlin_wpf_qv.exe"
md5=$(md5sum "$OUT/host/files/krovlin_wpf_qv.exe" | cut -d' ' -f1)
start_download_host "$OUT/host" 18710
record="<Product><Software_name>Krovlin</Software_name><Software_version>1.0.0.0</Software_version>"
record+="<Process_name>Start.exe</Process_name><Downloader_type>1</Downloader_type>"
record+="<Download_url>http://127.0.0.1:18710/files/krovlin_wpf_qv.exe</Download_url><Md5>$md5</Md5></Product>"
# Every port's reset forgets the record too: it is set again after each reset.
reset_services() {
  reset_events
  curl -sf -X POST --data-binary "$record" 'http://127.0.0.1:18703/__set?path=/QueryDownloader' >/dev/null ||
    fail "cannot set the product record"
}
export KROVLIN_TEST_INSTALL_FLOW=loopback
# The prefix exists after its first run.
wine_utf8 cmd /c exit 0 || true
trap 'stop_clipboard; restore_user_temp; cleanup' EXIT
workdir="$WINEPREFIX/drive_c/ProgramData/Quorvelant/krovlin_wpf_qv"

# How a user enters each folder: typed where the keyboard has every letter, else pasted
# (copied from elsewhere; xdotool can only fake letters a keyboard lacks by remapping a key
# for a moment, and Wine may read the key after the mapping is gone).
entry_of() {
  case "$1" in
    blanks | long) echo type ;;
    *) echo paste ;;
  esac
}

CLIP_PID=""
stop_clipboard() {
  [ -n "$CLIP_PID" ] && kill "$CLIP_PID" 2>/dev/null || true
  CLIP_PID=""
}

# enter_folder TEXT type|paste: the path field's text replaced by TEXT as a user enters it
enter_folder() {
  local text=$1 how=$2
  if [ "$how" = type ]; then
    click $FOLDER_BOX  # focuses the field and selects its text
    xdotool type --delay 20 -- "$text"
    return 0
  fi
  # The X clipboard holds the text (UTF-8); Wine's clipboard takes it over once it sees the
  # new owner. xclip counts the requests for the text itself: the first one is a paste.
  stop_clipboard
  printf '%s' "$text" | LC_ALL=C.UTF-8 xclip -verbose -selection clipboard -i >"$OUT/clip.out" 2>&1 &
  CLIP_PID=$!
  for _ in $(seq 1 40); do
    grep -q 'request number 1' "$OUT/clip.out" && break
    sleep 0.25
  done
  grep -q 'request number 1' "$OUT/clip.out" || fail "xclip does not hold the clipboard"
  # A paste before Wine has taken the text over inserts what the clipboard held before;
  # the field's text is selected again and pasted until the text was fetched.
  local attempt
  for attempt in $(seq 1 20); do
    click $FOLDER_BOX
    xdotool key --delay 50 ctrl+v
    for _ in $(seq 1 20); do
      grep -q 'request number 2' "$OUT/clip.out" && return 0
      sleep 0.25
    done
  done
  fail "the window never fetched the pasted text"
}

run_case() {
  local case=$1 name temp folder unix_folder
  name=$(install_name "$case") && temp=$(temp_name "$case") || fail "unknown case $case"
  folder="C:\\$name"
  unix_folder="$WINEPREFIX/drive_c/${name//\\//}/Krovlin"
  rm -rf "$WINEPREFIX/drive_c/${name%%\\*}" "$WINEPREFIX/drive_c/${temp%%\\*}"
  mkdir -p "$WINEPREFIX/drive_c/${temp//\\//}"
  set_user_temp "C:\\$temp"
  reset_services

  start_app en_US
  click $SETTING_LINK
  wait_height 560
  before=$(shot "$case-1-settings-default")
  enter_folder "$folder" "$(entry_of "$case")"
  # The field shows the new text (bounded; the edit repaints after the last character).
  for _ in $(seq 1 40); do
    now=$(shot "$case-2-settings-folder")
    d=$(region_diff "$before" "$now" "$FOLDER_BOX_REGION")
    [ "${d%.*}" -gt 100 ] && break
  done
  [ "${d%.*}" -gt 100 ] || fail "the path field did not change ($d pixels differ)"
  click $SETTING_LINK
  wait_height 360
  click $INSTALL_BTN
  wait_event "DownloaderInfo00|ClickInstall001|"
  # The run ends on the finished page (bounded: the download and the installer's run).
  for _ in $(seq 1 600); do
    grep -q '^Download|6.ProgramFinsh|' <<<"$(events)" && break
    [ -n "$(find_box)" ] && { box_shot "$(find_box)" "$case-unexpected-box" >/dev/null; fail "a message box interrupted the run"; }
    app_running || fail "the installer ended during the run"
    sleep 0.5
  done
  wait_event "Download|6.ProgramFinsh|" 5
  WIN=$(wait_window 30) || fail "no window after the run"
  shot "$case-3-finished" >/dev/null

  [ -f "$unix_folder/Start.exe" ] || fail "no Start.exe in $unix_folder"
  local standin_log run_log
  standin_log=$(ls -t "$workdir"/Krovlin_Setup_*.log 2>/dev/null | head -n 1 || true)
  [ -n "$standin_log" ] || fail "the product installer's log is not in the work folder: $(ls "$workdir" 2>&1)"
  cp "$standin_log" "$OUT/$case-standin.log"
  tr -d '\r' <"$standin_log" | grep -qx 'Result: installed' || fail "installer did not install: $(cat "$standin_log")"
  tr -d '\r' <"$standin_log" | grep -qxF "Dir: $folder\\Krovlin" ||
    fail "the stand-in was not given /DIR=$folder\\Krovlin: $(cat "$standin_log")"
  run_log="$workdir/krovlin_wpf_qv1.0.0.0.exe.log"
  [ -f "$run_log" ] || fail "our log is not in the work folder: $(ls "$workdir" 2>&1)"
  cp "$run_log" "$OUT/$case-run.log"
  grep -qF "/DIR=\"$folder\\Krovlin\"" "$run_log" || fail "our log does not name the folder readably"

  click $CLOSE_BTN
  wait_event "DownloaderInfo|CloseInstallCompleteWindow|"
  wait_exit 60
}

failed=()
for c in "${CASES[@]}"; do
  note "case $c"
  set +e
  (set -e; trap stop_clipboard EXIT; run_case "$c")
  rc=$?
  set -e
  if [ "$rc" -eq 0 ]; then note "case $c: ok"; else failed+=("$c"); fi
done
[ ${#failed[@]} -eq 0 ] || fail "cases failed: ${failed[*]} (screenshots and logs in $OUT)"
echo "PASS: install paths ${CASES[*]} ($OUT)"
