#!/usr/bin/env bash
# DLLs that leave a mark are planted beside the installer in a fresh folder, as in a Downloads
# folder, under the names of the system DLLs it loads on first use. A plain program loading
# them by name picks the plants up (their marks appear: the plant works); the installer,
# started the same way, loads the system's copies instead and no mark appears.
# Two ways to start it: "quiet", the unattended mode, which ends by itself (it draws nothing, so
# of gdiplus it shows only that nothing maps it at start, as the loader would a plain import);
# "window", the main window on the X display, which has loaded gdiplus once it shows.
# (A planted version.dll is not part of this check under Wine: Wine's own user32 imports it,
# so any program loads it at start; on Windows user32 is a known DLL whose imports come from
# the system folder.)
# usage: planted-dll.sh WINEPREFIX KrovlinSetup.exe planted.dll plain-importer.exe [quiet|window]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 installer=$2 planted=$3 importer=$4 mode=${5:-quiet}
if [ "$mode" = window ] && [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
names=(winmm wininet iphlpapi bcrypt crypt32 gdiplus)
work=$(mktemp -d)
app=""
cleanup() {
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$installer" "$work/KrovlinSetup.exe"
cp "$importer" "$work/importer.exe"
for n in "${names[@]}"; do cp "$planted" "$work/$n.dll"; done
overrides=""
for n in "${names[@]}"; do overrides+="$n=n,b;"; done
# Prefer a DLL found on the search path over Wine's own, as Windows does.
export WINEDLLOVERRIDES="${overrides}mscoree,mshtml=;winemenubuilder.exe=d"
cd "$work"

# control: the plain program loads the plants; prints what is missing, returns 1 then.
control() {
  local importer=0 missing=""
  WINEDEBUG=+loaddll timeout 120 "$here/../../../scripts/wine-run" "$prefix" ./importer.exe "${names[@]/%/.dll}" \
    >"$work/importer.txt" 2>&1 || importer=$?
  for n in "${names[@]}"; do
    [ -f "$n.dll.mark" ] || missing+=" $n.dll"
    rm -f "$n.dll.mark"
  done
  [ -z "$missing" ] && return 0
  echo "planted-dll: a plain program did not load the planted$missing (exit $importer); its output:" >&2
  tail -n 40 "$work/importer.txt" >&2
  return 1
}
# Once in a CI run the program came back within a fraction of a second without loading
# anything; a second try tells a start-up hiccup of Wine from plants that cannot work.
if ! control; then
  echo "planted-dll: trying the plain program once more" >&2
  sleep 2
  control || { echo "planted-dll: the plants do not load; the check means nothing" >&2; exit 1; }
fi

# The loader's trace shows which copy the installer took.
if [ "$mode" = quiet ]; then
  # The unattended mode ends by itself; on its way it uses the network, the firewall and the
  # analytics client, so it loads the network and crypto DLLs above.
  set +e
  WINEDEBUG=+loaddll timeout 240 "$here/../../../scripts/wine-run" "$prefix" ./KrovlinSetup.exe /quiet \
    "/log=Z:${work//\//\\}\\quiet.log" >/dev/null 2>"$work/loader.txt"
  code=$?
  set -e
  [ "$code" -ne 124 ] || { echo "planted-dll: the installer did not end" >&2; exit 1; }
  grep -q "Product record" "$work/quiet.log" || { echo "planted-dll: the installer did not get as far as its product record (exit $code)" >&2; exit 1; }
else
  # The window shows after the drawing library has started; then the installer is ended.
  WINEDEBUG=+loaddll "$here/../../../scripts/wine-run" "$prefix" ./KrovlinSetup.exe >/dev/null 2>"$work/loader.txt" &
  app=$!
  shown=""
  for _ in $(seq 1 240); do
    xdotool search --onlyvisible --name '^Krovlin$' >/dev/null 2>&1 && { shown=1; break; }
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$shown" ] || { echo "planted-dll: the installer showed no window within 120 s" >&2; exit 1; }
  kill "$app" 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  app=""
  code=window
  grep -qi 'system32\\\\gdiplus\.dll' "$work/loader.txt" || { echo "planted-dll: the window showed without the system's gdiplus.dll" >&2; exit 1; }
fi
failed=0
for n in "${names[@]}"; do
  if [ -f "$n.dll.mark" ]; then echo "planted-dll: the installer loaded the planted $n.dll" >&2; failed=1; fi
done
loaded=$(grep -io "system32\\\\\\\\\(winmm\|wininet\|iphlpapi\|bcrypt\|crypt32\|gdiplus\)\.dll" "$work/loader.txt" | tr 'A-Z' 'a-z' | sed 's/.*\\//' | sort -u | tr '\n' ' ')
echo "planted-dll: system copies the installer loaded: $loaded(exit $code)"
[ -n "$loaded" ] || { echo "planted-dll: the installer loaded none of the planted names; nothing was checked" >&2; failed=1; }
exit $failed
