#!/bin/sh
# Runs one test program with the misbehaving test server listening on 127.0.0.1.
# The program learns its port and its folder from QV_TEST_SERVER_PORT and QV_TEST_SERVER_ROOT.
# usage: run-with-test-server.sh SERVER.py PROGRAM [ARGS...]
set -u
server=$1; shift
root=$(mktemp -d /tmp/qv-engine-wintest-XXXXXX)
/usr/bin/python3 "$server" --root "$root" >"$root.port" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$root" "$root.port"' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$root.port" 2>/dev/null && break
  sleep 0.1
done
QV_TEST_SERVER_PORT=$(sed -n 's/^PORT //p' "$root.port")
[ -n "$QV_TEST_SERVER_PORT" ] || { echo "test server did not start" >&2; exit 1; }
QV_TEST_SERVER_ROOT=$root
export QV_TEST_SERVER_PORT QV_TEST_SERVER_ROOT
"$@"
