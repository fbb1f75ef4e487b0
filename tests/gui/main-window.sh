#!/usr/bin/env bash
# The real installer's main window under Wine, driven with xdotool against the local
# services; state read from screenshots, window geometry, the collector's events and the log.
# usage: main-window.sh WINEPREFIX KrovlinSetup.exe OUTPUT-DIR SCENARIO
#   start-languages  English, German and Korean (a hidden item: English) from the user language
#   licence          untick and tick the licence box
#   panels           the settings and licence panels and the window's heights
#   language-switch  another language in the combo changes the texts
#   browse           the folder dialog cancelled and then a folder chosen
#   close            closing in state Home (the cancel box: No, its close button, Yes), Escape, Alt+F4
#   running          a scripted install to 100 %, ended while minimised; close after the end
#   quit-running     Alt+F4 while the scripted install runs stops it before the process ends
#   close-events     events still queued when the window closes reach a slow collector
#   slow-service     the window shows while the configuration service does not answer
#   record-arrival   folder, language and open panel chosen before the record survive it
#   service-stop     a product service slow to stop: the window answers meanwhile, a quit
#                    ends the wait
#   network-box      a network failure's box during a run: its OK ends the installer with 0
#                    after the worker has ended
#   install          a real run: the service's record names a local download host with the
#                    stand-in product installer; Install, the finished page, Start
#   retry            a real run whose download host stops answering half-way (its outage
#                    switch): the box offers Retry; with the host back, Retry resumes the
#                    download without fetching what is on disk, and the product installs
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export WINEPREFIX=$1 EXE=$2 SCENARIO=$4
export OUT=$3/$SCENARIO
rm -rf "$OUT" && mkdir -p "$OUT"
. "$(dirname "$0")/gui-lib.sh"

start_services

case "$SCENARIO" in
start-languages)
  start_app C
  wait_event "DownloaderInfo00|Country|America"
  wait_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToEnglish"
  english=$(shot english)
  wineserver -k; wait_exit 30; reset_events

  start_app de_DE
  wait_event "DownloaderInfo00|Country|Germany"
  wait_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToGerman"
  # The start language differs from item 0: the combo's selection applies it once more.
  [ "$(count_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToGerman")" = 2 ] || fail "German applied not twice"
  german=$(shot german)
  d=$(region_diff "$english" "$german" "$INSTALL_BTN_REGION")
  [ "${d%.*}" -gt 100 ] || fail "the install button reads the same in German ($d pixels differ)"
  wineserver -k; wait_exit 30; reset_events

  start_app ko_KR
  wait_event "DownloaderInfo00|Country|Korea"
  wait_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToEnglish"
  [ "$(count_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToKorean")" = 0 ] || fail "Korean applied"
  korean=$(shot korean)
  d=$(region_diff "$english" "$korean" "$INSTALL_BTN_REGION")
  [ "${d%.*}" -lt 50 ] || fail "Korean start does not show the English texts ($d pixels differ)"
  ;;

licence)
  start_app C
  click $LICENCE_BOX
  wait_event "DownloaderInfo00|DisagreeTermsService|"
  shot unticked >/dev/null
  click $INSTALL_BTN
  click $LICENCE_BOX
  wait_event "DownloaderInfo|AgreeProxy|"
  shot ticked >/dev/null
  # The install click while the box was clear did nothing.
  [ "$(count_event "DownloaderInfo00|ClickInstall001|")" = 0 ] || fail "install clicked while disabled"
  ;;

panels)
  start_app C
  [ "$(width_height)" = 650x360 ] || fail "start size $(width_height)"
  click $SETTING_LINK
  wait_height 560
  wait_event "DownloaderInfo00|DownloadSetting|"
  shot settings >/dev/null
  click $SETTING_LINK
  wait_height 360
  click $LICENCE_LINK
  wait_height 560
  shot licence >/dev/null
  # Settings while the licence shows: the settings page, still 560.
  click $SETTING_LINK
  wait_height 560
  shot settings-after-licence >/dev/null
  # The licence link again switches to the licence and keeps 560; once more collapses.
  click $LICENCE_LINK
  wait_height 560
  click $LICENCE_LINK
  wait_height 360
  ;;

language-switch)
  start_app C
  before=$(shot before)
  click $SETTING_LINK
  wait_height 560
  click $LANGUAGE_COMBO
  sleep 1
  shot combo-open >/dev/null
  # Deutsch is the fifth item of the list below the combo.
  click $(language_item 4)
  wait_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToGerman"
  click $SETTING_LINK
  wait_height 360
  after=$(shot after)
  d=$(region_diff "$before" "$after" "$INSTALL_BTN_REGION")
  [ "${d%.*}" -gt 100 ] || fail "the install button did not change language ($d pixels differ)"
  ;;

browse)
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_GATE="Z:$OUT/gate"
  start_app C
  click $SETTING_LINK
  wait_height 560
  click $BROWSE_BTN
  wait_event "DownloaderInfo|ClickBrowse|"
  dialog=$(wait_other_window) || fail "no folder dialog"
  shot dialog-main >/dev/null
  import -window "$dialog" "$OUT/dialog.png"
  press "$dialog" Escape
  sleep 2
  other_window >/dev/null && fail "folder dialog still open after Escape"
  [ "$(count_event "DownloaderInfo00|DownloadPath|")" = 0 ] || fail "a cancelled dialog changed the path"
  click $BROWSE_BTN
  dialog=$(wait_other_window) || fail "no folder dialog the second time"
  # The dialog opens on a folder; Return takes it.
  press "$dialog" Return
  wait_event "DownloaderInfo00|DownloadPath|"
  shot chosen >/dev/null
  click $SETTING_LINK
  wait_height 360
  click $INSTALL_BTN
  wait_event "Other|SetPath|"
  wait_log "scripted install: started"
  grep -a "scripted install: started" "$(log_file)" | tr -d '\r' | grep -q 'Desktop\\Quorvelant\\Krovlin$' ||
    fail "install folder is not the chosen one with the maker and product folders: $(grep -a 'scripted install: started' "$(log_file)")"
  ;;

close)
  start_app C
  key Escape
  sleep 1
  app_running || fail "Escape closed the window"
  # State Home: the close button asks with the installer's own cancel box (kind 2).
  click $CLOSE_BTN
  wait_event "DownloaderInfo|CloseDownloadWindow|"
  box=$(wait_box) || fail "no cancel box after the close button"
  wait_log "message box kind 2"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  [ "${WIDTH}x${HEIGHT}" = 500x190 ] || fail "cancel box size ${WIDTH}x${HEIGHT}"
  box_shot "$box" cancel-box >/dev/null
  shot confirmation >/dev/null
  app_running || fail "closing in state Home ended without a confirmation"
  # No: the box goes, the installer stays.
  box_click "$box" $BOX_NO
  wait_no_box
  sleep 1
  app_running || fail "No in the cancel box ended the installer"
  [ "$(count_event "CrashRate|Close|")" = 0 ] || fail "No in the cancel box sent the close event"
  # Its close button does the same.
  click $CLOSE_BTN
  box=$(wait_box) || fail "no cancel box the second time"
  box_click "$box" $BOX_CLOSE
  wait_no_box
  app_running || fail "the cancel box's close button ended the installer"
  # Yes ends the process, after the close event.
  click $CLOSE_BTN
  box=$(wait_box) || fail "no cancel box the third time"
  box_click "$box" $BOX_YES
  wait_event "CrashRate|Close|"
  wait_exit 60
  # Alt+F4 closes without asking.
  reset_events
  start_app C
  key alt+F4
  wait_event "CrashRate|Close|"
  wait_exit 60
  [ -z "$(find_box)" ] || fail "Alt+F4 opened a box"
  ;;

running)
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_GATE="Z:$OUT/gate"
  start_app C
  click $INSTALL_BTN
  wait_event "DownloaderInfo00|ClickInstall001|"
  wait_log "scripted install: progress reported, waiting for the gate"
  sleep 1  # the last value is painted by the next progress tick
  running=$(shot running)
  [ "$(width_height)" = 650x360 ] || fail "running page size $(width_height)"
  # The bar is full: its blue reaches the right end (90 % would leave the last 65 pixels grey).
  red() { convert "$running" -crop "1x1+$1+302" -format '%[fx:int(255*r)]' info:; }
  [ "$(red 550)" -lt 120 ] && [ "$(red 640)" -lt 120 ] || fail "progress bar not at 100 % (red $(red 550) / $(red 640))"
  click $HIDE_BTN
  # Without a window manager Wine marks a minimised window iconic in its hints.
  iconic() { xprop -id "$WIN" WM_HINTS 2>/dev/null | grep -q "Iconic State"; }
  for _ in $(seq 1 20); do iconic && break; sleep 0.5; done
  iconic || fail "Hide did not minimise the window"
  touch "$OUT/gate"
  wait_log "scripted install: ended"
  WIN=$(wait_window 30) || fail "the window did not come back after the end"
  for _ in $(seq 1 40); do iconic || break; sleep 0.5; done
  iconic && fail "the window stayed minimised after the end"
  [ "$(width_height)" = 650x360 ] || fail "ended size $(width_height)"
  eval "$(geometry)"
  [ $((X + WIDTH / 2)) -ge 620 ] && [ $((X + WIDTH / 2)) -le 660 ] || fail "ended window not centred (x $X)"
  sleep 1
  shot ended >/dev/null
  click $CLOSE_BTN
  wait_event "DownloaderInfo|CloseInstallCompleteWindow|"
  wait_exit 60
  [ -z "$(find_box)" ] || fail "a box opened on closing after the end"
  ;;

quit-running)
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_GATE="Z:$OUT/gate"
  start_app C
  click $INSTALL_BTN
  wait_log "scripted install: progress reported, waiting for the gate"
  key alt+F4
  wait_event "CrashRate|Close|"
  wait_exit 60
  wait_log "scripted install: stopped" 5
  ;;

close-events)
  # A slow collector and four events queued just before Alt+F4: the sender cannot have sent
  # them when the window closes, and they still reach the collector (6 s of sending, well
  # inside the close's bound).
  start_app C
  reset_events
  printf 'GIF89a' | curl -s -X POST --data-binary @- 'http://127.0.0.1:18706/__set?path=/collect&delay=1500' >/dev/null
  # Apart by more than a double click's time, so that each one toggles the box.
  eval "$(geometry)"
  read -r dx dy <<<"$LICENCE_BOX"
  xdotool mousemove --sync $((X + dx)) $((Y + dy)) click --repeat 4 --delay 600 1
  key alt+F4
  wait_exit 60
  [ "$(count_event "DownloaderInfo00|DisagreeTermsService|")" = 2 ] && [ "$(count_event "DownloaderInfo|AgreeProxy|")" = 2 ] ||
    { events >&2; fail "events queued before the close were lost"; }
  [ "$(count_event "CrashRate|Close|")" = 1 ] || fail "no close event"
  ;;

slow-service)
  # Every configuration request waits a minute before it fails.
  curl -s -X POST --data-binary '' \
    'http://127.0.0.1:18703/__set?path=/QueryDownloader&status=503&fail=-1&delay=60000' >/dev/null
  fresh_run
  "$ROOT/scripts/wine-run" "$WINEPREFIX" "$EXE" >"$OUT/app.out" 2>&1 &
  APP_PID=$!
  WIN=$(wait_window 120) || fail "no window while the service is silent"
  shot waiting >/dev/null
  f=$(log_file)
  [ -z "$f" ] || ! grep -qF "Request For Product Config" "$f" || fail "the record was there before the window"
  # Install waits for the record: a click does nothing yet.
  click $INSTALL_BTN
  [ "$(count_event "DownloaderInfo00|ClickInstall001|")" = 0 ] || fail "install usable without a record"
  key alt+F4
  wait_exit 60
  ;;

record-arrival)
  # The record is held until the test opens its gate; meanwhile the user opens the settings,
  # browses for a folder and picks German.
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_GATE="Z:$OUT/gate"
  export KROVLIN_TEST_RECORD_GATE="Z:$OUT/record"
  fresh_run
  LANG=C LC_ALL= "$ROOT/scripts/wine-run" "$WINEPREFIX" "$EXE" >"$OUT/app.out" 2>&1 &
  APP_PID=$!
  WIN=$(wait_window 120) || fail "no main window"
  sleep 2
  shot 1-before-record >/dev/null
  click $SETTING_LINK
  wait_height 560
  click $BROWSE_BTN
  dialog=$(wait_other_window) || fail "no folder dialog before the record"
  press "$dialog" Return
  for _ in $(seq 1 40); do other_window >/dev/null || break; sleep 0.5; done
  other_window >/dev/null && fail "the folder dialog stayed open"
  click $LANGUAGE_COMBO
  sleep 1
  click $(language_item 4)
  sleep 1
  shot 2-chosen >/dev/null
  f=$(log_file)
  [ -z "$f" ] || ! grep -qF "Request For Product Config" "$f" || fail "the record came before the gate"
  touch "$OUT/record"
  wait_log "Request For Product Config" 120
  # The "Country" event is the arrival's last step.
  wait_event "DownloaderInfo00|Country|America" 60
  sleep 1
  shot 3-after-record >/dev/null
  [ "$(width_height)" = 650x560 ] || fail "the record's arrival changed the open panel: $(width_height)"
  [ "$(count_event "DownloaderInfo00|LanguageSetting|ChangeLanguageToEnglish")" = 0 ] ||
    fail "the record's arrival put the start language back"
  # One click closes the panel the user opened.
  click $SETTING_LINK
  wait_height 360
  click $INSTALL_BTN
  wait_log "scripted install: started"
  started=$(grep -a "scripted install: started" "$(log_file)" | tr -d '\r')
  grep -q 'language 4,' <<<"$started" || fail "the picked language did not survive the record: $started"
  grep -q 'Desktop\\Quorvelant\\Krovlin$' <<<"$started" || fail "the browsed folder did not survive the record: $started"
  key alt+F4
  wait_exit 60
  ;;

service-stop)
  # The product's service stops only when the test opens its gate.
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_GATE="Z:$OUT/gate"
  export KROVLIN_TEST_SERVICE_GATE="Z:$OUT/service"
  start_app C
  click $INSTALL_BTN
  wait_log "scripted checks: service stopping"
  # The running page shows and the window answers: Hide minimises it.
  [ "$(width_height)" = 650x360 ] || fail "running page size $(width_height) while the service stops"
  shot stopping >/dev/null
  click $HIDE_BTN
  iconic() { xprop -id "$WIN" WM_HINTS 2>/dev/null | grep -q "Iconic State"; }
  for _ in $(seq 1 20); do iconic && break; sleep 0.5; done
  iconic || fail "the window did not answer while the service was stopping"
  grep -qaF "scripted install: started" "$(log_file)" && fail "the run started before the service stopped"
  touch "$OUT/service"
  wait_log "scripted checks: service stopped"
  wait_log "scripted install: started"
  wineserver -k; wait_exit 30
  # A quit while the service is still stopping ends that wait and the run.
  rm -f "$OUT/service"
  start_app C
  click $INSTALL_BTN
  wait_log "scripted checks: service stopping"
  key alt+F4
  wait_exit 60
  wait_log "scripted checks: service stop cut short" 5
  wait_log "scripted install: stopped" 5
  ;;

network-box)
  export KROVLIN_TEST_INSTALL_FLOW=scripted KROVLIN_TEST_FLOW_BOX=9
  start_app C
  click $INSTALL_BTN
  box=$(wait_box) || fail "no network failure box"
  wait_log "scripted install: showing message box 9"
  box_shot "$box" network-box >/dev/null
  box_click "$box" $BOX_YES
  wait_exit 60
  code=0
  wait "$APP_PID" || code=$?
  APP_PID=""
  [ "$code" = 0 ] || fail "exit code $code after the network failure box"
  wait_event "CrashRate|Close|" 5
  # The worker saw the box close and ended before the process did.
  wait_log "scripted install: message box closed, stopped" 5
  ;;

install)
  # The record of the configuration service names the local download host and the digest
  # of the stand-in product installer it serves.
  build=$(cd "$(dirname "$EXE")/.." && pwd)
  standin="$build/tests/stand-ins/signed/standin-signed.exe"
  [ -f "$standin" ] || fail "no stand-in product installer at $standin"
  mkdir -p "$OUT/host/files"
  cp "$standin" "$OUT/host/files/krovlin_wpf_qv.exe"
  md5=$(md5sum "$OUT/host/files/krovlin_wpf_qv.exe" | cut -d' ' -f1)
  start_download_host "$OUT/host" 18710
  record="<Product><Software_name>Krovlin</Software_name><Software_version>1.0.0.0</Software_version>"
  record+="<Process_name>Start.exe</Process_name><Downloader_type>1</Downloader_type>"
  record+="<Download_url>http://127.0.0.1:18710/files/krovlin_wpf_qv.exe</Download_url><Md5>$md5</Md5></Product>"
  curl -s -X POST --data-binary "$record" 'http://127.0.0.1:18703/__set?path=/QueryDownloader' >/dev/null
  rm -rf "$WINEPREFIX"/drive_c/users/*/Desktop/Quorvelant
  export KROVLIN_TEST_INSTALL_FLOW=loopback
  # The product installer runs until the test has seen the running page.
  export QV_STANDIN_DELAY_MS=300000 QV_STANDIN_RELEASE_FILE="Z:$OUT/release"
  start_app C
  shot 1-home >/dev/null
  # The folder: the dialog's own (the desktop), with the maker's and the product's folders.
  click $SETTING_LINK
  wait_height 560
  click $BROWSE_BTN
  dialog=$(wait_other_window) || fail "no folder dialog"
  press "$dialog" Return
  wait_event "DownloaderInfo00|DownloadPath|"
  shot 2-settings >/dev/null
  click $SETTING_LINK
  wait_height 360
  click $INSTALL_BTN
  wait_event "Download|2.DownStart|"
  wait_event "Download|5.ProgramInstall|" 180
  shot 3-running >/dev/null
  touch "$OUT/release"
  # The run ends on the finished page (bounded: measuring, download, the installer's run).
  for _ in $(seq 1 360); do
    grep -q '^Download|6.ProgramFinsh|' <<<"$(events)" && break
    [ -n "$(find_box)" ] && { box_shot "$(find_box)" unexpected-box >/dev/null; fail "a message box interrupted the run"; }
    app_running || fail "the installer ended during the run"
    sleep 0.5
  done
  wait_event "Download|6.ProgramFinsh|" 5
  WIN=$(wait_window 30) || fail "no window after the run"
  sleep 1
  shot 4-finished >/dev/null
  ev=$(events)
  order=$(grep -nE '^(Download\|2\.DownStart|DownloaderInfo\|BeginDownload001|DownloaderInfo00\|DownloadSuccess001|Download\|4\.DownFinsh|Download\|5\.ProgramInstall|DownloaderInfo00\|InstallFinish001|Download\|6\.ProgramFinsh)\|' <<<"$ev" |
          cut -d'|' -f1,2 | sed 's/^[0-9]*://' | awk '!seen[$0]++' | tr '\n' ' ')
  want="Download|2.DownStart DownloaderInfo|BeginDownload001 DownloaderInfo00|DownloadSuccess001 Download|4.DownFinsh Download|5.ProgramInstall DownloaderInfo00|InstallFinish001 Download|6.ProgramFinsh "
  [ "$order" = "$want" ] || fail "events at the collector out of order: $order"
  # One address: nothing to measure, the address is used as it is.
  wait_log "UrlUsed: http://127.0.0.1:18710/files/krovlin_wpf_qv.exe" 5
  # The stand-in ran silently into the chosen folder and put Start.exe there.
  target=$(ls -d "$WINEPREFIX"/drive_c/users/*/Desktop/Quorvelant/Krovlin 2>/dev/null | head -n 1)
  [ -n "$target" ] && [ -f "$target/Start.exe" ] || fail "Start.exe not installed into the chosen folder"
  # Its log lies in the work folder, beside the installer.
  standin_log=$(ls -t "$WINEPREFIX"/drive_c/ProgramData/Quorvelant/krovlin_wpf_qv/Krovlin_Setup_*.log 2>/dev/null | head -n 1 || true)
  [ -n "$standin_log" ] || fail "no log of the product installer in the work folder"
  cp "$standin_log" "$OUT/standin.log"
  tr -d '\r' <"$standin_log" | grep -qx 'Silent: 1' || fail "installer not run silently: $(cat "$standin_log")"
  tr -d '\r' <"$standin_log" | grep -qx 'Result: installed' || fail "installer did not install: $(cat "$standin_log")"
  tr -d '\r' <"$standin_log" | grep -q '^Dir: C:\\users\\[^\\]*\\Desktop\\Quorvelant\\Krovlin\\\?$' ||
    fail "installer not given the chosen folder: $(cat "$standin_log")"
  tr -d '\r' <"$standin_log" | grep -qx 'Lang: en' || fail "installer not given the language: $(cat "$standin_log")"
  # Start: the splash starts the installed product in its folder and the process ends.
  rm -f "$target/started.txt"
  click $START_BTN
  wait_event "Download|7.ProgramLaunch|"
  splash=""
  for _ in $(seq 1 20); do
    splash=$(xdotool search --onlyvisible --name '^Krovlin$' 2>/dev/null | head -n 1 || true)
    [ -n "$splash" ] && [ "$splash" != "$WIN" ] && break
    sleep 0.25
  done
  [ -n "$splash" ] && [ "$splash" != "$WIN" ] && import -window "$splash" "$OUT/5-splash.png" 2>/dev/null || true
  for _ in $(seq 1 120); do
    [ -f "$target/started.txt" ] && break
    sleep 0.5
  done
  [ -f "$target/started.txt" ] || fail "the installed Start.exe was not started"
  wait_event "CrashRate|Close|"
  wait_exit 60
  ;;

retry)
  build=$(cd "$(dirname "$EXE")/.." && pwd)
  # Padded before it was signed: large enough to be cut off half-way.
  standin="$build/tests/stand-ins/signed/standin-signed-8388608.exe"
  [ -f "$standin" ] || fail "no stand-in product installer at $standin"
  mkdir -p "$OUT/host/files"
  cp "$standin" "$OUT/host/files/krovlin_wpf_qv.exe"
  size=$(stat -c %s "$OUT/host/files/krovlin_wpf_qv.exe")
  md5=$(md5sum "$OUT/host/files/krovlin_wpf_qv.exe" | cut -d' ' -f1)
  start_download_host "$OUT/host" 18710
  host=http://127.0.0.1:18710
  served() { curl -sf "$host/stats" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["body_bytes"])'; }
  record="<Product><Software_name>Krovlin</Software_name><Software_version>1.0.0.0</Software_version>"
  record+="<Process_name>Start.exe</Process_name><Downloader_type>1</Downloader_type>"
  record+="<Download_url>$host/files/krovlin_wpf_qv.exe?rate=100000</Download_url><Md5>$md5</Md5></Product>"
  curl -s -X POST --data-binary "$record" 'http://127.0.0.1:18703/__set?path=/QueryDownloader' >/dev/null
  # No earlier download of this product in the prefix.
  find "$WINEPREFIX/drive_c/ProgramData" "$WINEPREFIX/drive_c/users" -depth -name 'krovlin_wpf_qv*' -exec rm -rf {} + 2>/dev/null || true
  # The outage shows as a stall after 3 s instead of 30.
  export KROVLIN_TEST_INSTALL_FLOW=loopback KROVLIN_TEST_STALL_MS=3000
  start_app C
  click $INSTALL_BTN
  wait_event "Download|3.Downloading...|Server" 180
  for _ in $(seq 1 600); do
    [ "$(served || echo 0)" -ge 2097152 ] && break
    app_running || fail "the installer ended during the download"
    sleep 0.2
  done
  shot 1-downloading >/dev/null
  curl -sf "$host/outage?on=1" >/dev/null || fail "cannot start the outage"
  before=$(served)
  box=""
  for _ in $(seq 1 240); do
    box=$(find_box)
    [ -n "$box" ] && break
    app_running || fail "the installer ended without a box"
    sleep 0.5
  done
  [ -n "$box" ] || fail "no network failure box"
  sleep 0.5
  box_shot "$box" 2-retry-box >/dev/null
  wait_log "with retry" 5
  # The network is back; the user presses Retry.
  curl -sf "$host/reset" >/dev/null
  curl -sf "$host/outage?on=0" >/dev/null || fail "cannot end the outage"
  box_click "$box" $BOX_YES
  for _ in $(seq 1 60); do
    grep -q '^DownloaderInfo|DownloadRetry|' <<<"$(events)" && break
    sleep 0.5
  done
  wait_event "Download|6.ProgramFinsh|" 300
  WIN=$(wait_window 30) || fail "no window after the run"
  sleep 1
  shot 3-finished >/dev/null
  after=$(served)
  echo "served $before bytes before the outage and $after after the retry, of $size"
  [ "$after" -gt 0 ] && [ "$after" -le $((size - 1048576)) ] || fail "the retry fetched $after bytes: not a resumed download"
  [ "$(grep -c '^DownloaderInfo|DownloadRetry|' <<<"$(events)")" = 1 ] || fail "not one retry event"
  grep -q '^DownloaderInfo00|DownloaderFailed|' <<<"$(events)" && fail "a failure was reported"
  target=$(ls -d "$WINEPREFIX"/drive_c/Program\ Files*/Quorvelant/Krovlin 2>/dev/null | head -n 1)
  [ -n "$target" ] && [ -f "$target/Start.exe" ] || fail "Start.exe not installed"
  ;;

*)
  fail "unknown scenario $SCENARIO"
  ;;
esac
echo "PASS: $SCENARIO ($OUT)"
