#!/usr/bin/env bash
# Runs one test script that drives the real executable with a Wine prefix, an X display and a
# network of its own, so that such tests run side by side: each kills its prefix's Wine
# server, holds the one-instance lock, serves the fixed service ports and moves the pointer.
#
# A slot is a prefix beside PREFIX ("PREFIX.slot<N>", made on first use and kept) taken under a
# lock for the whole run; there are as many slots as cores (KROVLIN_GUI_SLOTS overrides), so
# under "ctest -j<cores>" a test never waits for one. Inside the slot the script runs in a
# private network namespace (root, as the rest of the set-up) with its own Xvfb, and with
# --stubs the stand-in services started there for it.
#
# usage: own-slot.sh [--stubs] SCRIPT PREFIX [ARGS...]   (SCRIPT gets the slot's prefix instead)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
busy=75

if [ "${1:-}" = --in-slot ]; then
  shift
  slot=$1 stubs=$2 script=$3 prefix=$4
  shift 4
  exec unshare -n "$0" --in-namespace "$slot" "$stubs" "$script" "$prefix" "$@"
fi

if [ "${1:-}" = --in-namespace ]; then
  shift
  slot=$1 stubs=$2 script=$3 prefix=$4
  shift 4
  mine="$prefix.slot$slot"
  ip link set lo up || { echo "own-slot: no loopback in the private network" >&2; exit 1; }
  xvfb="" pidfile="$mine.stubs.pid"
  cleanup() {
    [ "$stubs" = yes ] && /usr/bin/python3 "$root/tests/servers/product_service_stubs.py" --stop "$pidfile" >/dev/null 2>&1
    WINEPREFIX="$mine" wineserver -k 2>/dev/null
    # Gone before the slot is free: the next test may claim the same display number.
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
    return 0
  }
  trap cleanup EXIT
  # A display number no other server holds (its lock file is the claim; the first free one
  # from 200, away from the numbers people and scripts/test pick).
  display=""
  for n in $(seq 200 399); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    # Ready once it answers and the number's lock file names it: a server still ending on that
    # number may answer for a moment while ours gives up.
    ready=no
    for _ in $(seq 1 240); do
      DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && { ready=yes; break; }
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.25
    done
    owner=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)
    if [ "$ready" = yes ] && [ "$owner" = "$xvfb" ] && kill -0 "$xvfb" 2>/dev/null; then
      display=$n
      break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
  done
  [ -n "$display" ] || { echo "own-slot: no X display could be started" >&2; exit 1; }
  export DISPLAY=":$display"
  if [ "$stubs" = yes ]; then
    rm -f "$pidfile"
    /usr/bin/python3 "$root/tests/servers/product_service_stubs.py" --background "$pidfile" ||
      { echo "own-slot: the stand-in services did not start" >&2; exit 1; }
  fi
  echo "own-slot: slot $slot, prefix $mine, display $DISPLAY"
  "$script" "$mine" "$@"
  exit $?
fi

stubs=no
[ "${1:-}" = --stubs ] && { stubs=yes; shift; }
script=$1 prefix=$2
shift 2
unshare -n true 2>/dev/null ||
  { echo "own-slot: these tests need a network namespace of their own (unshare -n, as root)" >&2; exit 1; }
slots=${KROVLIN_GUI_SLOTS:-$(nproc)}
[ "$slots" -ge 1 ] 2>/dev/null || slots=1
mkdir -p "$(dirname "$prefix")"
# The lock is held by flock itself (-o): nothing the test starts, Wine's server included,
# keeps the slot after the test has ended.
for ((n = 0; n < slots; n++)); do
  flock -n -o -E "$busy" "$prefix.slot$n.taken" "$0" --in-slot "$n" "$stubs" "$script" "$prefix" "$@"
  status=$?
  [ "$status" -eq "$busy" ] || exit "$status"
done
# Every slot busy (more tests at once than slots): wait for the first.
exec flock -o "$prefix.slot0.taken" "$0" --in-slot 0 "$stubs" "$script" "$prefix" "$@"
