#!/usr/bin/env bash
# The key of scripts/build-deps' cache entries follows its inputs: the same inputs give the
# same key, and a changed, added or removed patch, a changed script or toolchain file gives a
# new one. Runs on a copy of the inputs; needs no network (the source versions come from the
# local deb-src lists).
# usage: tests/scripts/build-deps-key.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/cmake"
cp "$root/scripts/build-deps" "$tmp/scripts/"
cp -r "$root/scripts/patches" "$tmp/scripts/"
cp -r "$root/cmake/toolchains" "$tmp/cmake/"
patch=$(find "$tmp/scripts/patches" -type f -name '*.patch' | LC_ALL=C sort | head -n 1)
[ -n "$patch" ] || { echo "build-deps-key: no patch in scripts/patches to change" >&2; exit 1; }

key() { KROVLIN_DEPS_CACHE="$tmp/cache" "$tmp/scripts/build-deps" --key; }
failed=0
first=$(key)
[[ $first =~ ^[0-9a-f]{16}$ ]] || { echo "build-deps-key: not a key: '$first'" >&2; exit 1; }
[ ! -e "$tmp/cache" ] || { echo "build-deps-key: --key touched the cache" >&2; failed=1; }

# Each case: a description, a change to the inputs and what the key must do ("same" or "new").
# The changes build on each other; each is compared with the key just before it.
cases=(
  "nothing changed|true|same"
  "one line of a patch changed|sed -i '\$s/\$/ /' '$patch'|new"
  "a patch added|cp '$patch' '$(dirname "$patch")/zz-extra.patch'|new"
  "a patch renamed|mv '$(dirname "$patch")/zz-extra.patch' '$(dirname "$patch")/zy-extra.patch'|new"
  "a patch removed|rm '$(dirname "$patch")/zy-extra.patch'|new"
  "the script changed|echo '# changed' >> '$tmp/scripts/build-deps'|new"
  "a toolchain file changed|echo '# changed' >> '$tmp/cmake/toolchains/mingw-i686.cmake'|new"
  "a file that is not an input added|touch '$tmp/scripts/patches/README'|same"
)
before=$first
for c in "${cases[@]}"; do
  IFS='|' read -r what change expect <<<"$c"
  eval "$change"
  now=$(key)
  if [ "$expect" = same ] && [ "$now" != "$before" ]; then
    echo "FAIL: $what: the key changed ($before -> $now)"; failed=1
  elif [ "$expect" = new ] && [ "$now" = "$before" ]; then
    echo "FAIL: $what: the key stayed $now"; failed=1
  else
    echo "ok: $what: $expect key ($now)"
  fi
  before=$now
done
# Undoing every change gives the first key back: nothing but the inputs' contents counts.
cp "$root/scripts/build-deps" "$tmp/scripts/"
rm -rf "$tmp/scripts/patches" "$tmp/cmake/toolchains"
cp -r "$root/scripts/patches" "$tmp/scripts/"
cp -r "$root/cmake/toolchains" "$tmp/cmake/"
again=$(key)
if [ "$again" != "$first" ]; then echo "FAIL: the restored inputs give $again, not $first"; failed=1
else echo "ok: the restored inputs give the first key again"; fi
exit "$failed"
