#!/usr/bin/env bash
# Unattended installs into folders with names outside the ANSI code page (Wine's is 1252
# here), with the temporary folder named the same way: each case installs (exit 0), the
# product lands in the /dir folder's Krovlin folder, the product installer got that folder
# as /DIR and wrote its /LOG file into the work folder, and the run's own log in the work
# folder names the folder readably (UTF-8); the service trace lies in the work folder and
# nothing of the run in the temporary folder.
#   polish    C:\Programy Łódź Żółć
#   cyrillic  C:\Программы Дмитрий
#   cjk       C:\程序 名前 프로그램
#   blanks    C:\Quiet  Test\two  blanks here
#   long      a quote-free path of about 200 characters
# Needs the stand-in services running (tests/servers/product_service_stubs.py).
# usage: quiet-paths.sh WINEPREFIX KrovlinSetup.exe STANDIN.exe WORKDIR CASE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2 standin=$3 work=$4 case=$5
run="$here/../../../scripts/wine-run"
stub=http://127.0.0.1:18703
export WINEPREFIX="$prefix"
# Wine turns the command line and the environment into wide text by the host's locale.
export LC_ALL=C.UTF-8
fail() { echo "quiet-paths ($case): $*" >&2; exit 1; }

case "$case" in
  polish) name='Programy Łódź Żółć' ;;
  cyrillic) name='Программы Дмитрий' ;;
  cjk) name='程序 名前 프로그램' ;;
  blanks) name='Quiet  Test\two  blanks here' ;;
  long) name=$(printf 'Folder%02d_abcdefghij\\' $(seq 1 10))'end' ;;
  *) fail "unknown case" ;;
esac

. "$(dirname "$run")/lib/online.sh"
ensure_online || fail "cannot add a network interface to this namespace"

rm -rf "$work" && mkdir -p "$work/downloads"
host=""
temp_set=""
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null
  [ -n "$temp_set" ] && "$run" "$prefix" reg delete 'HKCU\Environment' /v TEMP /f >/dev/null 2>&1
  [ -n "$temp_set" ] && "$run" "$prefix" reg delete 'HKCU\Environment' /v TMP /f >/dev/null 2>&1
  rm -rf "$prefix/drive_c/Temp Łukasz Дмитрий $case"
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

cp "$standin" "$work/downloads/krovlin_wpf_qv.exe"
md5=$(md5sum "$work/downloads/krovlin_wpf_qv.exe" | cut -d' ' -f1)
port=18701
/usr/bin/python3 "$here/../../servers/misbehaving_http.py" --root "$work/downloads" --port "$port" >"$work/host.port" &
host=$!
for _ in $(seq 1 100); do grep -q '^PORT ' "$work/host.port" 2>/dev/null && break; sleep 0.1; done
grep -q "^PORT $port" "$work/host.port" || fail "the download host did not start on $port"

curl -sf "$stub/__reset" >/dev/null || fail "stand-in services are not running"
curl -sf -X POST --data-binary @- "$stub/__set?path=/QueryDownloader&status=200" >/dev/null <<DOC || fail "cannot set the product record"
<Product><Software_name>Krovlin</Software_name><Software_version>1.0.0.0</Software_version><Download_url>http://127.0.0.1:$port/krovlin_wpf_qv.exe</Download_url><Md5>$md5</Md5><Process_name>Start.exe</Process_name><Downloader_type>1</Downloader_type></Product>
DOC

# The prefix exists after its first run; the temporary folder of the user gets the same kind of name.
"$run" "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true
temp_windows="C:\\Temp Łukasz Дмитрий $case"
mkdir -p "$prefix/drive_c/Temp Łukasz Дмитрий $case"
"$run" "$prefix" reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "$temp_windows" /f >/dev/null 2>&1 || fail "cannot set TEMP"
"$run" "$prefix" reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$temp_windows" /f >/dev/null 2>&1 || fail "cannot set TMP"
temp_set=1
wineserver -k 2>/dev/null || true

folder="C:\\$name"
unix_folder="$prefix/drive_c/${name//\\//}/Krovlin"
workdir="$prefix/drive_c/ProgramData/Quorvelant/krovlin_wpf_qv"
rm -rf "$prefix/drive_c/${name%%\\*}" "$workdir"
log="$work/quiet.log"
code=0
timeout 600 "$run" "$prefix" "$exe" /quiet "/dir=$folder" /lang=en "/log=Z:${log//\//\\}" >"$work/out.txt" 2>&1 || code=$?
echo "exit code $code"
echo "log:"; sed 's/^/  /' "$log" 2>/dev/null || true

[ "$code" -eq 0 ] || fail "exit code $code, not 0"
[ -f "$unix_folder/Start.exe" ] || fail "no Start.exe in $unix_folder"
standin_log=$(ls -t "$workdir"/Krovlin_Setup_*.log 2>/dev/null | head -n 1 || true)
[ -n "$standin_log" ] || fail "the product installer's log is not in the work folder: $(ls "$workdir" 2>&1)"
echo "stand-in log:"; tr -d '\r' <"$standin_log" | sed 's/^/  /'
tr -d '\r' <"$standin_log" | grep -qxF "Dir: $folder\\Krovlin" || fail "the stand-in was not given /DIR=$folder\\Krovlin"
run_log="$workdir/krovlin_wpf_qv1.0.0.0.exe.log"
[ -f "$run_log" ] || fail "the run's log is not in the work folder: $(ls "$workdir" 2>&1)"
grep -qF "Quiet: Install folder $folder\\Krovlin" "$run_log" || fail "the run's log does not name the folder readably"
tr -d '\r' <"$log" | grep -qxF "Install folder $folder\\Krovlin" || fail "the /log file does not name the folder readably"
# The service trace lies in the work folder; the temporary folder, named outside the code page
# and shared with other users, holds nothing of the run.
[ -f "$workdir/QV_GetDownloaderInfo.log" ] || fail "the service trace is not in the work folder: $(ls "$workdir" 2>&1)"
left=$(ls -A "$prefix/drive_c/Temp Łukasz Дмитрий $case")
[ -z "$left" ] || fail "the run left files in the temporary folder: $left"
echo "quiet-paths ($case): ok"
