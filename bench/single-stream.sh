#!/usr/bin/env bash
# qv-fetch next to curl against a server that ignores Range: a private nginx on 127.0.0.1 with
# `max_ranges 0`, which answers every GET, ranged or not, with 200 and the whole body. curl
# fetches it in one stream; so must qv-fetch (its single-stream fallback). Rounds alternate
# (curl, qv, curl, qv, ...) so that drift hits both alike. For each tool the table gives the
# medians of wall time, CPU time and peak memory over the good runs, and how many files
# matched the served file's SHA-256; a wrong file or a non-zero exit is counted as failed.
# usage: bench/single-stream.sh QV_FETCH [SIZE_MIB] [ROUNDS]   (defaults: 256 MiB, 3 rounds)
set -euo pipefail
qv=$1
size=${2:-256}
rounds=${3:-3}
work=$(mktemp -d /tmp/qv-single-stream-XXXXXX)
chmod 755 "$work"
trap '[ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/tmp"
head -c "$((size << 20))" /dev/urandom >"$work/root/f.bin"
chmod 644 "$work/root/f.bin"
ref=$(sha256sum "$work/root/f.bin" | cut -d' ' -f1)
port=$((20000 + RANDOM % 20000))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http { access_log off; sendfile on; default_type application/octet-stream;
  client_body_temp_path $work/tmp/b; proxy_temp_path $work/tmp/p; fastcgi_temp_path $work/tmp/f;
  uwsgi_temp_path $work/tmp/u; scgi_temp_path $work/tmp/s;
  server { listen 127.0.0.1:$port; root $work/root; max_ranges 0; } }
CONF
nginx -e "$work/error.log" -p "$work/" -c "$work/nginx.conf"
url=http://127.0.0.1:$port/f.bin
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "$url" && break; sleep 0.1; done
# The mode this measures: a range asked for, the whole file answered.
status=$(curl -s -o /dev/null -w '%{http_code}' -r 0-0 "$url")
[ "$status" = 200 ] || { echo "nginx answers a range with $status, not 200" >&2; exit 1; }

declare -A walls cpus rss good
run() {  # label command...: one timed download into $work/out/f.bin
  local label=$1 t
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/$label.err" &&
    [ "$(sha256sum "$work/out/f.bin" | cut -d' ' -f1)" = "$ref" ]; then
    read -r e u s m <"$work/time"
    walls[$label]+="$e " cpus[$label]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') " rss[$label]+="$((m / 1024)) "
    good[$label]=$((${good[$label]:-0} + 1))
    echo "$label: ${e}s" >&2
  else
    good[$label]=${good[$label]:-0}
    echo "$label: failed ($(tail -n 1 "$work/$label.err"))" >&2
  fi
}
for _ in $(seq "$rounds"); do
  run curl curl -sS --fail -o "$work/out/f.bin" "$url"
  run qv "$qv" "$url" "$work/out/f.bin"
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]; else print "-"}'; }
echo "| tool | wall_s | MiB/s | cpu_s | rss_MiB | sha_ok |"
echo "| --- | --- | --- | --- | --- | --- |"
for label in curl qv; do
  w=$(median <<<"${walls[$label]:-}")
  rate=-
  [ "$w" != - ] && rate=$(awk -v n="$size" -v w="$w" 'BEGIN {printf "%.1f", n / w}')
  echo "| $label | $w | $rate | $(median <<<"${cpus[$label]:-}") | $(median <<<"${rss[$label]:-}") | ${good[$label]}/$rounds |"
done
