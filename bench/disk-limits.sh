#!/usr/bin/env bash
# qv-fetch at the disk's limits, against a private nginx on 127.0.0.1 (not part of
# scripts/test: the large check needs about 11 GiB of disk and minutes).
#   large: a file past 4 GiB (default 5 GiB) fresh, then killed once more than 4 GiB are in the
#          output and resumed; each result checked by SHA-256, the bytes nginx sent counted.
#   full:  a 64 MiB download into a 24 MiB tmpfs (needs root to mount it), and into a folder
#          under a file-size limit (ulimit -f 16 MiB: EFBIG, as FAT32 past 4 GiB); each must end
#          in seconds with exit status 6 and its reason, and resume once there is room.
# usage: bench/disk-limits.sh QV_FETCH [large|full]... (default: both)
#        QV_LARGE_MIB (default 5120), QV_WORK (default /var/tmp) choose size and place.
set -euo pipefail
qv=$(realpath "$1")
shift
checks=("$@")
[ "${#checks[@]}" -gt 0 ] || checks=(large full)
large_mib=${QV_LARGE_MIB:-5120}
work=$(mktemp -d "${QV_WORK:-/var/tmp}/qv-disk-limits-XXXXXX")
chmod 755 "$work"
cleanup() {
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
  mountpoint -q "$work/small" 2>/dev/null && umount "$work/small"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/tmp" "$work/out"
port=$((20000 + RANDOM % 20000))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http { log_format sent '\$body_bytes_sent'; access_log $work/access.log sent;
  sendfile on; default_type application/octet-stream;
  client_body_temp_path $work/tmp/b; proxy_temp_path $work/tmp/p; fastcgi_temp_path $work/tmp/f;
  uwsgi_temp_path $work/tmp/u; scgi_temp_path $work/tmp/s;
  server { listen 127.0.0.1:$port; root $work/root;
    location /slow/ { alias $work/root/; limit_rate 2m; } } }
CONF
nginx -e "$work/error.log" -p "$work/" -c "$work/nginx.conf"
base=http://127.0.0.1:$port
for _ in $(seq 50); do curl -sf -o /dev/null "$base/" -r 0-0 2>/dev/null && break; curl -s -o /dev/null "$base/" && break; sleep 0.1; done

sent() { awk '{s += $1} END {printf "%.0f", s}' "$work/access.log"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }

large() {
  local file=$work/root/large.bin out=$work/out/large.bin bytes=$((large_mib << 20)) t status ref
  echo "== large: $large_mib MiB"
  head -c "$bytes" /dev/urandom >"$file"
  chmod 644 "$file"
  ref=$(sha256sum "$file" | cut -d' ' -f1)
  : >"$work/access.log"
  t=$(now)
  status=0
  "$qv" "$base/large.bin" "$out" 2>"$work/large.err" || status=$?
  echo "fresh: exit $status in $(since "$t") s, nginx sent $(sent) bytes, $(tail -n 1 "$work/large.err")"
  [ "$status" = 0 ] && [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$ref" ] && echo "fresh: SHA-256 matches" ||
    { echo "fresh: FAILED"; return 1; }

  rm -f "$out" "$out.xml" "$out.log"
  : >"$work/access.log"
  t=$(now)
  "$qv" "$base/large.bin" "$out" 2>"$work/large.err" &
  local pid=$! held=0
  # Killed once more than 4 GiB of it are on disk (blocks, not the length: the file is sparse).
  while kill -0 "$pid" 2>/dev/null; do
    held=$(($(stat -c %b "$out" 2>/dev/null || echo 0) * 512))
    [ "$held" -gt $((4 << 30)) ] && break
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "killed after $(since "$t") s with $held bytes on disk, nginx sent $(sent) bytes"
  : >"$work/access.log"
  t=$(now)
  status=0
  "$qv" "$base/large.bin" "$out" 2>"$work/large.err" || status=$?
  echo "resumed: exit $status in $(since "$t") s, nginx sent $(sent) bytes, $(tail -n 1 "$work/large.err")"
  [ "$status" = 0 ] && [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$ref" ] && echo "resumed: SHA-256 matches" ||
    { echo "resumed: FAILED"; return 1; }
  rm -f "$file" "$out" "$out.xml"
}

# One download that must end with status 6 and resume to the right file once there is room.
refused() {  # label folder [shell prefix] [path on the server]
  local label=$1 dir=$2 prefix=${3:-} path=${4:-/f.bin} out=$2/f.bin t status
  t=$(now)
  status=0
  bash -c "$prefix exec \"\$0\" \"\$@\"" "$qv" "$base$path" "$out" 2>"$work/$label.err" || status=$?
  echo "$label: exit $status in $(since "$t") s: $(tail -n 1 "$work/$label.err")"
  echo "$label: $(grep -c 'cannot write bytes' "$out.log" || true) failed writes logged, $(sent) bytes sent"
  [ "$status" = 6 ] || { echo "$label: FAILED (status $status)"; return 1; }
  cp "$out" "$work/out/"
  [ ! -f "$out.xml" ] || cp "$out.xml" "$work/out/"
  : >"$work/access.log"
  status=0
  "$qv" "$base/f.bin" "$work/out/f.bin" 2>"$work/$label.err" || status=$?
  echo "$label: resumed with room: exit $status, $(sent) bytes sent"
  [ "$status" = 0 ] && [ "$(sha256sum "$work/out/f.bin" | cut -d' ' -f1)" = "$(sha256sum "$work/root/f.bin" | cut -d' ' -f1)" ] ||
    { echo "$label: resume FAILED"; return 1; }
  rm -f "$work/out/f.bin" "$work/out/f.bin.xml"
}

full() {
  echo "== full: 64 MiB"
  head -c $((64 << 20)) /dev/urandom >"$work/root/f.bin"
  chmod 644 "$work/root/f.bin"
  mkdir -p "$work/small" "$work/limited"
  if mount -t tmpfs -o size=24m tmpfs "$work/small" 2>/dev/null; then
    # Room for the log and the task file, not for the download: the check before it refuses.
    : >"$work/access.log"
    refused "tmpfs-24m" "$work/small"
    # A disk that fills up on the way: room at the start, taken by another program meanwhile
    # (the download paced at 2 MiB/s per connection, so that it takes about 3 s).
    umount "$work/small"
    mount -t tmpfs -o size=80m tmpfs "$work/small"
    : >"$work/access.log"
    refused "tmpfs-filling" "$work/small" "( sleep 0.5; head -c \$((60 << 20)) /dev/zero >$work/small/other.bin 2>/dev/null ) &" /slow/f.bin
    umount "$work/small"
  else
    echo "tmpfs: cannot mount (not root?): skipped"
  fi
  : >"$work/access.log"
  refused "ulimit-16m" "$work/limited" "ulimit -f 16384;"  # bash counts KiB
}

for c in "${checks[@]}"; do
  case "$c" in
    large) large ;;
    full) full ;;
    *) echo "unknown check $c" >&2; exit 64 ;;
  esac
done
