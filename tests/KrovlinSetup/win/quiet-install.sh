#!/usr/bin/env bash
# The real installer's unattended run against the stand-in services and a local download host
# serving the signed stand-in product installer; one case per call:
#   success       exit 0; Start.exe in the /dir folder's Krovlin folder; the stand-in was run with /VERYSILENT,
#                 that folder and /LANG=de; the /log file has progress lines; the collector got
#                 the run's events in order, ending with 6.ProgramFinsh; the product's language
#                 is recorded as "de" in its uninstall entry
#   user-language the same without /lang, the user's UI language French: the language the
#                 window would start in, "fr", is the one given and recorded
#   digest        the record's Md5 is wrong: exit 4 and the stand-in never ran
#   unsigned      the stand-in without a signature, the record's Md5 its own: exit 4, never ran
#   wrong-signer  the stand-in signed with another key, the record's Md5 its own: exit 4, never ran
#   sha256        the record's Md5 matches but its Sha256 does not: exit 4, never ran
#   unreachable   nothing listens at the download address: after its three retries (waits
#                 shortened) exit 8 and the stand-in never ran
#   outage-short  the download host stops answering half-way (its outage switch, turned once
#                 2 MiB are served) and comes back when the run says it will retry: one retry,
#                 resumed (the host serves less than the whole file again), exit 0, installed
#   outage-long   the same outage never ends: three retries, each in the /log and an event,
#                 then exit 8 (nothing answers at the address) and the stand-in never ran
#   resume        a first run is killed once part of a slow download is on record; the next run
#                 fetches only what is missing (counted by the host) and installs
#   installer-fails the product installer exits with 1: exit 6 (not 7, the time-out's), no
#                 6.ProgramFinsh
#   usage         an option twice, "/quiet" twice, an unknown option, a relative /dir: each
#                 exit 64 with one line of usage, and nothing was asked of the services
# Needs the stand-in services running (tests/servers/product_service_stubs.py).
# usage: quiet-install.sh WINEPREFIX KrovlinSetup.exe STANDIN.exe WORKDIR CASE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2 standin=$3 work=$4 case=$5
run="$here/../../../scripts/wine-run"
stub=http://127.0.0.1:18703
collector=http://127.0.0.1:18706
export WINEPREFIX="$prefix"
fail() { echo "quiet-install ($case): $*" >&2; exit 1; }

. "$(dirname "$run")/lib/online.sh"
ensure_online || fail "cannot add a network interface to this namespace"

rm -rf "$work" && mkdir -p "$work/downloads"
host=""
cleanup() { [ -n "$host" ] && kill "$host" 2>/dev/null; wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# A digest from the record is checked besides the maker's signature, never instead of it.
case "$case" in
  unsigned) standin="$(dirname "$standin")/standin-unsigned.exe" ;;
  wrong-signer) standin="$(dirname "$standin")/standin-wrong-signer.exe" ;;
esac
cp "$standin" "$work/downloads/krovlin_wpf_qv.exe"
# Large enough to be killed (or cut off) half-way: padded before it was signed (padding after
# it would break the signature).
case "$case" in
  resume|outage-*) cp "$(dirname "$standin")/standin-signed-8388608.exe" "$work/downloads/krovlin_wpf_qv.exe" ;;
esac
md5=$(md5sum "$work/downloads/krovlin_wpf_qv.exe" | cut -d' ' -f1)
port=18701
if [ "$case" = unreachable ]; then
  # A port nobody listens on: the connection is refused.
  port=18702
else
  /usr/bin/python3 "$here/../../servers/misbehaving_http.py" --root "$work/downloads" --port "$port" >"$work/host.port" &
  host=$!
  for _ in $(seq 1 100); do grep -q '^PORT ' "$work/host.port" 2>/dev/null && break; sleep 0.1; done
  grep -q "^PORT $port" "$work/host.port" || fail "the download host did not start on $port"
fi
[ "$case" = digest ] && md5=00112233445566778899aabbccddeeff
sha256=""
[ "$case" = sha256 ] && sha256="<Sha256>$(printf x | sha256sum | cut -d' ' -f1)</Sha256>"

curl -sf "$stub/__reset" >/dev/null || fail "stand-in services are not running"
# set_record [QUERY]: the product record, its download address with QUERY (the host's switches)
set_record() {
  curl -sf -X POST --data-binary @- "$stub/__set?path=/QueryDownloader&status=200" >/dev/null <<DOC || fail "cannot set the product record"
<Product><Software_name>Krovlin</Software_name><Software_version>1.0.0.0</Software_version><Download_url>http://127.0.0.1:$port/krovlin_wpf_qv.exe${1:-}</Download_url><Md5>$md5</Md5>$sha256<Process_name>Start.exe</Process_name><Downloader_type>1</Downloader_type></Product>
DOC
}
set_record

# A fresh folder per run, inside the prefix; the stand-in's own logs are found by their age.
folder="C:\\QuietTest\\$case-$$"
# The product goes into its own folder inside the one given, as with the window.
unix_folder="$prefix/drive_c/QuietTest/$case-$$/Krovlin"
log="$work/quiet.log"
# Where the window records the product's language for this product: its uninstall entry, in
# the 32-bit view when the machine has that uninstall folder, else in the plain one.
langkeys=('HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\{Krovlin}_is1'
          'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{Krovlin}_is1')
# Emptied only by the cases that read it back; every run that installs writes it, so those
# runs hold the test lock "product_services" (tests/KrovlinSetup/win/CMakeLists.txt).
case "$case" in
  success|user-language)
    for k in "${langkeys[@]}"; do "$run" "$prefix" reg delete "$k" /f >/dev/null 2>&1 || true; done ;;
esac
lang=de
lang_args=(/lang=de)
lang_env=()
# Wine takes the user's UI language from the locale's name.
[ "$case" = user-language ] && { lang=fr; lang_args=(); lang_env=(LC_ALL=fr_FR.UTF-8); }
touch "$work/.started"

# Bytes the task file of this run's download keeps on record (0 while there is none).
kept_on_record() {
  local xml
  xml=$(find "$prefix/drive_c" -newer "$work/.started" -type f -name 'krovlin_wpf_qv*.exe.xml' 2>/dev/null | head -n 1)
  [ -n "$xml" ] || { echo 0; return; }
  /usr/bin/python3 - "$xml" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
    length = int(root.findtext("ContentLength"))
    kept = 0
    for t in root.iter("Task"):
        start, last, done = (int(t.findtext(k)) for k in ("StartPos", "EndPos", "DownloadedPos"))
        if done == last:  # a finished range; EndPos is one past the last byte only at the file's end
            kept += (last if last == length else last + 1) - start
        else:  # its own part, and the parts other workers fetched
            kept += done - start
            kept += sum(int(p.findtext("DownloadedPos")) - int(p.findtext("StartPos")) for p in t.iter("Piece"))
    print(kept)
except Exception:
    print(0)
PY
}
if [ "$case" = resume ]; then
  # No earlier download of this product in the prefix's work or temporary folders.
  find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -depth -name 'krovlin_wpf_qv*' -exec rm -rf {} + 2>/dev/null || true
  size=$(stat -c %s "$work/downloads/krovlin_wpf_qv.exe")
  # First run: slow (40 KB/s per connection), killed once 2 MiB are on record.
  set_record '?rate=40000'
  "$run" "$prefix" "$exe" /quiet "/dir=$folder" /lang=de >"$work/first.txt" 2>&1 &
  first=$!
  kept=0
  for _ in $(seq 1 600); do
    kept=$(kept_on_record)
    [ "$kept" -ge 2097152 ] && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.5
  done
  wineserver -k 2>/dev/null || true
  wait "$first" 2>/dev/null || true
  kept=$(kept_on_record)
  echo "first run killed with $kept of $size bytes on record"
  [ "$kept" -ge 2097152 ] || fail "the first run did not get 2 MiB on record"
  [ "$kept" -lt $((size - 1048576)) ] || fail "the first run was not killed half-way"
  [ ! -e "$unix_folder/Start.exe" ] || fail "the first run installed"
  curl -sf "http://127.0.0.1:$port/reset" >/dev/null || fail "cannot reset the host's counters"
  set_record
fi
if [ "$case" = usage ]; then
  for args in "/lang=en /lang=de" "/quiet" "/force" "/dir=Krovlin" "/dir=C:Krovlin"; do
    code=0
    rm -f "$log"
    # shellcheck disable=SC2086
    timeout 300 "$run" "$prefix" "$exe" /quiet "/log=Z:${log//\//\\}" $args >"$work/out.txt" 2>&1 || code=$?
    echo "/quiet $args: exit code $code"; sed 's/^/  /' "$log" 2>/dev/null || true
    [ "$code" -eq 64 ] || fail "/quiet $args: exit code $code, not 64"
    [ "$(grep -c . "$log")" -eq 1 ] && grep -q 'Usage: ' "$log" || fail "/quiet $args: not one line of usage"
  done
  arrived=$(curl -s "$stub/__arrived?path=/QueryDownloader")
  [ "${arrived:-0}" -eq 0 ] || fail "the product record was asked for $arrived times"
  # The download host saw one request: this look at its counters.
  curl -s "http://127.0.0.1:$port/stats" | /usr/bin/python3 -c 'import json, sys; sys.exit(json.load(sys.stdin)["requests"] != 1)' ||
    fail "the download host was asked for something"
  echo "quiet-install ($case): ok"
  exit 0
fi
[ "$case" = installer-fails ] && export QV_STANDIN_EXIT_CODE=1
# The test build's shortened waits: a stall shows after 3 s, not 30; the retries' waits are
# long enough for this script to end the short outage before the first one is over, short
# where nothing will come back.
case "$case" in
  unreachable) export KROVLIN_TEST_RETRY_WAITS_MS=200,400,800 ;;
  outage-short) export KROVLIN_TEST_STALL_MS=3000 KROVLIN_TEST_RETRY_WAITS_MS=20000,20000,20000 ;;
  outage-long) export KROVLIN_TEST_STALL_MS=3000 KROVLIN_TEST_RETRY_WAITS_MS=500,1000,2000 ;;
esac
case "$case" in
  outage-*)
    # No earlier download of this product in the prefix: this one is to be cut off half-way.
    find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -depth -name 'krovlin_wpf_qv*' -exec rm -rf {} + 2>/dev/null || true
    set_record '?rate=100000'
    ;;
esac
served() { curl -sf "http://127.0.0.1:$port/stats" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["body_bytes"])'; }
code=0
env "${lang_env[@]}" timeout 600 "$run" "$prefix" "$exe" /quiet "/dir=$folder" "${lang_args[@]}" "/log=Z:${log//\//\\}" \
  >"$work/out.txt" 2>&1 &
quiet=$!
case "$case" in
  outage-*)
    # Half-way: the host stops answering.
    for _ in $(seq 1 1200); do
      [ "$(served || echo 0)" -ge 2097152 ] && break
      kill -0 "$quiet" 2>/dev/null || break
      sleep 0.2
    done
    curl -sf "http://127.0.0.1:$port/outage?on=1" >/dev/null || fail "cannot start the outage"
    before_outage=$(served)
    echo "the host stopped answering after $before_outage bytes"
    if [ "$case" = outage-short ]; then
      # Back once the run has said that it will retry.
      for _ in $(seq 1 1500); do
        grep -q '^Download interrupted (' "$log" 2>/dev/null && break
        kill -0 "$quiet" 2>/dev/null || break
        sleep 0.2
      done
      curl -sf "http://127.0.0.1:$port/reset" >/dev/null
      curl -sf "http://127.0.0.1:$port/outage?on=0" >/dev/null || fail "cannot end the outage"
      echo "the host answers again"
    fi
    ;;
esac
wait "$quiet" || code=$?
echo "exit code $code"
echo "log:"; sed 's/^/  /' "$log" 2>/dev/null || true

events() {
  curl -s "$collector/__requests?path=/collect" | /usr/bin/python3 -c '
import sys
from urllib.parse import parse_qs
for line in sys.stdin:
    q = {k: v[0] for k, v in parse_qs(line.rstrip("\n").split("\t")[4], keep_blank_values=True).items()}
    print(q.get("ec", ""), q.get("ea", ""), q.get("el", ""), sep="|")'
}
evs=$(events)
echo "events:"; echo "$evs" | sed 's/^/  /'
standin_log=$(find "$prefix/drive_c" -newer "$work/.started" -type f -name 'Krovlin_Setup_*.log' 2>/dev/null | head -n 1)

case "$case" in
  success|user-language)
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    [ -f "$unix_folder/Start.exe" ] || fail "no Start.exe in $unix_folder"
    [ -n "$standin_log" ] || fail "the stand-in product installer wrote no log"
    echo "stand-in log:"; sed 's/^/  /' "$standin_log"
    grep -q '^Silent: 1' "$standin_log" || fail "the stand-in was not run with /VERYSILENT"
    tr -d '\r' <"$standin_log" | grep -qxF "Dir: $folder\\Krovlin" || fail "the stand-in was not given /DIR=$folder\\Krovlin"
    tr -d '\r' <"$standin_log" | grep -qx "Lang: $lang" || fail "the stand-in was not given /LANG=$lang"
    grep -q '%' "$log" || fail "the /log file has no progress lines"
    recorded=$(for k in "${langkeys[@]}"; do "$run" "$prefix" reg query "$k" /v "Inno Setup: Language" 2>/dev/null || true; done)
    grep -q "Inno Setup: Language.*REG_SZ *$lang\$" <<<"$(tr -d '\r' <<<"$recorded")" ||
      fail "the product's language was not recorded as $lang: $recorded"
    grep -q '^Installed' "$log" || fail "the /log file does not say Installed"
    # The run's milestones arrive in this order.
    order=$(echo "$evs" | cut -d'|' -f2 | grep -E '^(1\.Launch|2\.|3\.|4\.|5\.|6\.)' | tr '\n' ' ')
    echo "milestones: $order"
    expected='^1\.Launch .*3\.Downloading.* .*5\.ProgramInstall.* 6\.ProgramFinsh $'
    [[ "$order" =~ $expected ]] || fail "milestones out of order or missing: $order"
    ;;
  digest|unsigned|wrong-signer|sha256)
    [ "$code" -eq 4 ] || fail "exit code $code, not 4 (verification failed)"
    [ -z "$standin_log" ] || fail "the stand-in ran although it was refused"
    grep -q '^Outcome: ' "$log" || fail "the /log file does not name the outcome"
    [ ! -e "$unix_folder/Start.exe" ] || fail "Start.exe was installed"
    echo "$evs" | grep -q '|6.ProgramFinsh|' && fail "6.ProgramFinsh sent for a failed run"
    ;;
  resume)
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    [ -f "$unix_folder/Start.exe" ] || fail "no Start.exe in $unix_folder"
    served=$(curl -sf "http://127.0.0.1:$port/stats" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["body_bytes"])')
    missing=$((size - kept))
    echo "the second run fetched $served bytes; $missing were missing"
    # What the task file did not hold; a little more only from the first run's answers that
    # were still being cut off when the counters were reset.
    [ "$served" -ge "$missing" ] || fail "the second run fetched $served bytes, less than the $missing missing"
    [ "$served" -le $((missing + 262144)) ] || fail "the second run fetched $served bytes, more than the $missing missing"
    ;;
  installer-fails)
    [ "$code" -eq 6 ] || fail "exit code $code, not 6 (the product installer failed)"
    [ -n "$standin_log" ] || fail "the stand-in never ran"
    grep -q 'ExitCode: 1' "$standin_log" || fail "the stand-in did not exit with 1"
    grep -q '^Outcome: product installer failed' "$log" || fail "the /log file does not name the outcome"
    echo "$evs" | grep -q '|6.ProgramFinsh|' && fail "6.ProgramFinsh sent for a failed run"
    ;;
  unreachable|outage-long)
    [ "$code" -eq 8 ] || fail "exit code $code, not 8 (no download address could be used)"
    [ -z "$standin_log" ] || fail "the stand-in ran"
    [ ! -e "$unix_folder/Start.exe" ] || fail "Start.exe was installed"
    [ "$(grep -c '^Download interrupted (.*), retry [123] of 3 in ' "$log")" -eq 3 ] || fail "not three retries in the /log file"
    [ "$(echo "$evs" | grep -c '^DownloaderInfo|DownloadRetry|')" -eq 3 ] || fail "not three retry events"
    ;;
  outage-short)
    [ "$code" -eq 0 ] || fail "exit code $code, not 0"
    [ -f "$unix_folder/Start.exe" ] || fail "no Start.exe in $unix_folder"
    [ "$(grep -c '^Download interrupted (' "$log")" -eq 1 ] || fail "not one retry in the /log file"
    [ "$(echo "$evs" | grep -c '^DownloaderInfo|DownloadRetry|')" -eq 1 ] || fail "not one retry event"
    size=$(stat -c %s "$work/downloads/krovlin_wpf_qv.exe")
    after=$(served)
    echo "after the outage the host served $after of $size bytes"
    [ "$after" -le $((size - 1048576)) ] || fail "the retry fetched $after bytes: the download started over"
    ;;
  *) fail "unknown case" ;;
esac
echo "quiet-install ($case): ok"
