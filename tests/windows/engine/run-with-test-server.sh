#!/bin/sh
# Runs one test program with the misbehaving test server and the forwarding proxy listening on
# 127.0.0.1. The program learns their ports and the server's folder from QV_TEST_SERVER_PORT,
# QV_TEST_PROXY_PORT and QV_TEST_SERVER_ROOT. Host names in QV_TEST_PROXY_RESOLVE (blank-separated
# NAME=ADDRESS) are known to the proxy alone.
# usage: run-with-test-server.sh SERVER.py PROXY.py PROGRAM [ARGS...]
set -u
server=$1; shift
proxy=$1; shift
root=$(mktemp -d /tmp/qv-engine-wintest-XXXXXX)
/usr/bin/python3 "$server" --root "$root" >"$root.port" &
pid=$!
resolve=""
for entry in ${QV_TEST_PROXY_RESOLVE:-}; do resolve="$resolve --resolve $entry"; done
# shellcheck disable=SC2086  # one word per option
/usr/bin/python3 "$proxy" $resolve >"$root.proxy" &
proxy_pid=$!
trap 'kill $pid $proxy_pid 2>/dev/null; wait $pid $proxy_pid 2>/dev/null; rm -rf "$root" "$root.port" "$root.proxy"' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$root.port" 2>/dev/null && grep -q '^PORT ' "$root.proxy" 2>/dev/null && break
  sleep 0.1
done
QV_TEST_SERVER_PORT=$(sed -n 's/^PORT //p' "$root.port")
QV_TEST_PROXY_PORT=$(sed -n 's/^PORT //p' "$root.proxy")
[ -n "$QV_TEST_SERVER_PORT" ] && [ -n "$QV_TEST_PROXY_PORT" ] || { echo "test servers did not start" >&2; exit 1; }
QV_TEST_SERVER_ROOT=$root
export QV_TEST_SERVER_PORT QV_TEST_PROXY_PORT QV_TEST_SERVER_ROOT
"$@"
