#!/usr/bin/env bash
# What can be checked on a built KrovlinSetup.exe without running it, for either Windows
# build: every plain import a known DLL of the system and every DLL of the build's delay-load
# list loaded on first use, the resources (skin archive, icon, version information, a manifest
# that asks for elevation), the exports under their plain C names, and a large-address-aware
# header. The shipped 32-bit build is checked with it, since this machine cannot run it.
# usage: tests/KrovlinSetup/win/check-executable.sh EXE [SKIN_ZIP]   (default: the build's skin/skin.zip)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe=${1:?usage: check-executable.sh EXE [SKIN_ZIP]}
zip=${2:-$(dirname "$exe")/../skin/skin.zip}
[ -f "$exe" ] || { echo "check-executable: no $exe" >&2; exit 1; }

case $(x86_64-w64-mingw32-objdump -f "$exe" | awk '/file format/ {print $NF}') in
  pei-i386) triple=i686-w64-mingw32 ;;
  pei-x86-64) triple=x86_64-w64-mingw32 ;;
  *) echo "check-executable: $exe is not a Windows executable" >&2; exit 1 ;;
esac
failed=0
fail() { echo "check-executable: $*" >&2; failed=1; }

# The DLLs the build delay-loads, from the one list in src/CMakeLists.txt.
delayed=$(sed -n '/krovlin_delay_load(KrovlinSetup/,/)/p' "$root/src/CMakeLists.txt" |
  sed 's/krovlin_delay_load(KrovlinSetup//; s/)//' | tr -s ' \n' '\n' | grep . | paste -sd, -)
[ -n "$delayed" ] || fail "no delay-load list in src/CMakeLists.txt"
/usr/bin/python3 "$root/tests/startup/win/check-imports.py" "$exe" --delayed "$delayed" || fail "imports"

"$here/check-resources.sh" "$triple" "$exe" "$zip" || fail "resources"

# The manifest, read from the resource section only, asks for an administrator.
rsrc=$(mktemp)
trap 'rm -f "$rsrc"' EXIT
if "$triple-objcopy" -O binary --only-section=.rsrc "$exe" "$rsrc" &&
   grep -aq 'requestedExecutionLevel level="requireAdministrator"' "$rsrc"; then
  echo "manifest asks for elevation"
else
  fail "the manifest does not ask for elevation (requireAdministrator)"
fi

# The exports, by their plain names: a decorated name (_NSISLog@16) is not found by callers.
exports=$("$triple-objdump" -p "$exe" | sed -n '/Ordinal\/Name Pointer/,/^$/p')
for name in KrovlinBuildVersion CreateExportObj DestroyExportObj NSISLog; do
  grep -qE "^[[:space:]]*\[ *[0-9]+\] $name\$" <<<"$exports" || fail "no export named $name"
done
[ "$failed" -eq 0 ] && echo "exports ok: KrovlinBuildVersion CreateExportObj DestroyExportObj NSISLog"

header=$("$triple-objdump" -p "$exe" | sed -n '1,/^DllCharacteristics/p')
grep -q '^[[:space:]]*large address aware' <<<"$header" || fail "the executable is not large-address-aware"

[ "$failed" -eq 0 ] && echo "check-executable: $exe ($triple) ok"
exit "$failed"
