#!/bin/sh
# Runs one test program with the misbehaving test server and the forwarding proxy listening on
# 127.0.0.1. The program learns their ports and the server's folder from QV_TEST_SERVER_PORT,
# QV_TEST_PROXY_PORT and QV_TEST_SERVER_ROOT; the server's HTTPS port (a certificate for the
# name "localhost": Wine's TLS does not match addresses) and that certificate from
# QV_TEST_TLS_PORT and QV_TEST_TLS_CERT, and a certificate that has nothing to do with the
# server from QV_TEST_OTHER_CERT. Host names in QV_TEST_PROXY_RESOLVE (blank-separated
# NAME=ADDRESS) are known to the proxy alone.
# usage: run-with-test-server.sh SERVER.py PROXY.py PROGRAM [ARGS...]
set -u
server=$1; shift
proxy=$1; shift
root=$(mktemp -d /tmp/qv-engine-wintest-XXXXXX)
mkdir "$root.tls"
/usr/bin/python3 "$server" --root "$root" --tls "$root.tls" --tls-host localhost >"$root.port" &
pid=$!
resolve=""
for entry in ${QV_TEST_PROXY_RESOLVE:-}; do resolve="$resolve --resolve $entry"; done
# shellcheck disable=SC2086  # one word per option
/usr/bin/python3 "$proxy" $resolve >"$root.proxy" &
proxy_pid=$!
trap 'kill $pid $proxy_pid 2>/dev/null; wait $pid $proxy_pid 2>/dev/null; rm -rf "$root" "$root.port" "$root.proxy" "$root.tls"' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$root.port" 2>/dev/null && grep -q '^PORT ' "$root.proxy" 2>/dev/null && break
  sleep 0.1
done
QV_TEST_SERVER_PORT=$(sed -n 's/^PORT \([0-9]*\).*/\1/p' "$root.port")
QV_TEST_TLS_PORT=$(sed -n 's/.* TLSPORT //p' "$root.port")
QV_TEST_TLS_CERT=$root.tls/cert.pem
QV_TEST_OTHER_CERT=$root.tls/other.pem
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Unrelated Test Authority" \
  -keyout "$root.tls/other-key.pem" -out "$QV_TEST_OTHER_CERT" 2>/dev/null || { echo "openssl failed" >&2; exit 1; }
QV_TEST_PROXY_PORT=$(sed -n 's/^PORT //p' "$root.proxy")
[ -n "$QV_TEST_SERVER_PORT" ] && [ -n "$QV_TEST_TLS_PORT" ] && [ -n "$QV_TEST_PROXY_PORT" ] || { echo "test servers did not start" >&2; exit 1; }
QV_TEST_SERVER_ROOT=$root
export QV_TEST_SERVER_PORT QV_TEST_PROXY_PORT QV_TEST_SERVER_ROOT QV_TEST_TLS_PORT QV_TEST_TLS_CERT QV_TEST_OTHER_CERT
"$@"
