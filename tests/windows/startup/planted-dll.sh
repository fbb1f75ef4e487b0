#!/usr/bin/env bash
# DLLs that leave a mark are planted beside the installer in a fresh folder, as in a Downloads
# folder, under the names of the system DLLs it loads on first use. A plain program loading
# them by name picks the plants up (their marks appear: the plant works); the installer,
# started the same way, loads the system's copies instead and no mark appears. (The unattended
# run draws nothing, so of gdiplus it shows only that nothing maps it at start, as the loader
# would a plain import.)
# (A planted version.dll is not part of this check under Wine: Wine's own user32 imports it,
# so any program loads it at start; on Windows user32 is a known DLL whose imports come from
# the system folder.)
# usage: planted-dll.sh WINEPREFIX KrovlinSetup.exe planted.dll plain-importer.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 installer=$2 planted=$3 importer=$4
names=(winmm wininet iphlpapi bcrypt crypt32 gdiplus)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$installer" "$work/KrovlinSetup.exe"
cp "$importer" "$work/importer.exe"
for n in "${names[@]}"; do cp "$planted" "$work/$n.dll"; done
overrides=""
for n in "${names[@]}"; do overrides+="$n=n,b;"; done
# Prefer a DLL found on the search path over Wine's own, as Windows does.
export WINEDLLOVERRIDES="${overrides}mscoree,mshtml=;winemenubuilder.exe=d"
cd "$work"

timeout 120 "$here/../../../scripts/wine-run" "$prefix" ./importer.exe "${names[@]/%/.dll}" >/dev/null 2>&1 || true
for n in "${names[@]}"; do
  [ -f "$n.dll.mark" ] || { echo "planted-dll: a plain program did not load the planted $n.dll; the check means nothing" >&2; exit 1; }
  rm -f "$n.dll.mark"
done

# The unattended mode ends by itself; on its way it uses the network, the firewall and the
# analytics client, so it loads the DLLs above. The loader's trace shows which copy it took.
set +e
WINEDEBUG=+loaddll timeout 240 "$here/../../../scripts/wine-run" "$prefix" ./KrovlinSetup.exe /quiet \
  "/log=Z:${work//\//\\}\\quiet.log" >/dev/null 2>"$work/loader.txt"
code=$?
set -e
[ "$code" -ne 124 ] || { echo "planted-dll: the installer did not end" >&2; exit 1; }
grep -q "Product record" "$work/quiet.log" || { echo "planted-dll: the installer did not get as far as its product record (exit $code)" >&2; exit 1; }
failed=0
for n in "${names[@]}"; do
  if [ -f "$n.dll.mark" ]; then echo "planted-dll: the installer loaded the planted $n.dll" >&2; failed=1; fi
done
loaded=$(grep -io "system32\\\\\\\\\(winmm\|wininet\|iphlpapi\|bcrypt\|crypt32\)\.dll" "$work/loader.txt" | tr 'A-Z' 'a-z' | sed 's/.*\\//' | sort -u | tr '\n' ' ')
echo "planted-dll: system copies the installer loaded: $loaded(exit $code)"
[ -n "$loaded" ] || { echo "planted-dll: the installer loaded none of the planted names; nothing was checked" >&2; failed=1; }
exit $failed
