#!/usr/bin/env bash
# MD5 speed of qv-fetch's digest check on a warm file (default 1 GiB), and its peak memory.
# The file is first fetched from a private nginx on 127.0.0.1; the second qv-fetch run finds
# it complete (one header probe, no transfer) and only checks the digest.
# usage: bench/md5-speed.sh QV_FETCH [SIZE_MIB]
set -euo pipefail
qv=$1
size=${2:-1024}
work=$(mktemp -d /tmp/qv-md5-bench-XXXXXX)
chmod 755 "$work"
trap '[ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/tmp" "$work/out"
head -c "$((size << 20))" /dev/urandom >"$work/root/f.bin"
digest=$(md5sum "$work/root/f.bin" | cut -c1-32)
port=$((20000 + RANDOM % 20000))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http { access_log off; sendfile on; default_type application/octet-stream;
  client_body_temp_path $work/tmp/b; proxy_temp_path $work/tmp/p; fastcgi_temp_path $work/tmp/f;
  uwsgi_temp_path $work/tmp/u; scgi_temp_path $work/tmp/s;
  server { listen 127.0.0.1:$port; root $work/root; } }
CONF
nginx -e "$work/error.log" -p "$work/" -c "$work/nginx.conf"
sleep 0.3
url=http://127.0.0.1:$port/f.bin
"$qv" "$url" "$work/out/f.bin" 2>/dev/null
cat "$work/out/f.bin" >/dev/null  # warm
for run in 1 2 3; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$qv" --md5 "$digest" "$url" "$work/out/f.bin" 2>/dev/null
  read -r wall rss <"$work/time"
  awk -v s="$size" -v w="$wall" -v r="$rss" -v n="$run" \
    'BEGIN { printf "run %d: %d MiB in %.2f s = %.0f MiB/s (probe included), peak RSS %.1f MiB\n", n, s, w, s / w, r / 1024 }'
done
