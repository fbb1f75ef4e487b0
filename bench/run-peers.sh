#!/usr/bin/env bash
# Builds qv-fetch (native-release) and measures it next to aria2c, curl, wget2 and axel with
# the shared harness, in the three profiles of our targets. Run as root, after
# ../shared/bench/install-peers.sh. Tables go to stdout; progress to stderr.
# usage: bench/run-peers.sh [loopback|wan|long|tls|link|lossy|single]...
#        (default: loopback tls wan long link lossy)
# wan: 40 ms RTT, every connection paced at 4 MiB/s; long: 200 ms RTT, paced at 2 MiB/s.
# link: 40 ms RTT, one 12 MiB/s access link every connection shares (server TCP cubic).
# lossy: 100 ms RTT, a 12 MiB/s link that drops 0.5 % of the server's packets (cubic), next to
# the two multi-connection peers (one connection takes minutes there).
# single: qv-fetch next to curl against a server that ignores Range (bench/single-stream.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${KROVLIN_BENCH:-$root/../shared/bench}
cd "$root"
scripts/build-deps native >&2
cmake --preset native-release >build/native-release.configure.log 2>&1 || { cat build/native-release.configure.log; exit 1; }
cmake --build build/native-release -j2 --target qv-fetch >&2
qv=$root/build/native-release/tools/qv-fetch/qv-fetch

profiles=("$@")
[ "${#profiles[@]}" -gt 0 ] || profiles=(loopback tls wan long link lossy)
runs=${QV_BENCH_RUNS:-3}
for p in "${profiles[@]}"; do
  case "$p" in
    loopback) args=(--size 256 --runs "$runs"); ours="qv=$qv {url} {out}" ;;
    wan) args=(--size 60 --runs "$runs" --rtt 40 --conn-rate 4m); ours="qv=$qv {url} {out}" ;;
    long) args=(--size 60 --runs "$runs" --rtt 200 --conn-rate 2m); ours="qv=$qv {url} {out}" ;;
    tls) args=(--size 128 --runs "$runs" --tls); ours="qv=$qv --cacert {ca} {url} {out}" ;;
    link) args=(--size 64 --runs "$runs" --rtt 40 --link 12m --cc cubic); ours="qv=$qv {url} {out}" ;;
    lossy) args=(--size 32 --runs "$runs" --rtt 100 --link 12m --loss 0.5 --cc cubic --peers aria2,axel); ours="qv=$qv {url} {out}" ;;
    single)
      echo "## single: bench/single-stream.sh $qv 256 3"
      "$root/bench/single-stream.sh" "$qv" 256 3
      echo
      continue ;;
    *) echo "unknown profile $p" >&2; exit 64 ;;
  esac
  echo "## $p: peers.sh ${args[*]} --ours '$ours' ($(date -u +%H:%M) UTC, load $(cut -d' ' -f1-3 /proc/loadavg))"
  "$harness/peers.sh" "${args[@]}" --ours "$ours"
  echo
done
