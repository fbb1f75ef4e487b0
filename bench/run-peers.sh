#!/usr/bin/env bash
# Builds qv-fetch (native-release) and measures it next to aria2c, curl, wget2 and axel with
# the shared harness, in the three profiles of our targets. Run as root, after
# ../shared/bench/install-peers.sh. Tables go to stdout; progress to stderr.
# usage: bench/run-peers.sh [loopback|wan|long|tls|single]...   (default: loopback wan tls)
# long: 200 ms RTT, every connection paced at 2 MiB/s, next to the two multi-connection peers.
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
[ "${#profiles[@]}" -gt 0 ] || profiles=(loopback wan tls)
for p in "${profiles[@]}"; do
  case "$p" in
    loopback) args=(--size 256 --runs 3); ours="qv=$qv {url} {out}" ;;
    wan) args=(--size 64 --runs 3 --rtt 40 --conn-rate 4m); ours="qv=$qv {url} {out}" ;;
    long) args=(--size 64 --runs 3 --rtt 200 --conn-rate 2m --peers aria2,axel); ours="qv=$qv {url} {out}" ;;
    tls) args=(--size 128 --runs 3 --tls); ours="qv=$qv --cacert {ca} {url} {out}" ;;
    single)
      echo "## single: bench/single-stream.sh $qv 256 3"
      "$root/bench/single-stream.sh" "$qv" 256 3
      echo
      continue ;;
    *) echo "unknown profile $p" >&2; exit 64 ;;
  esac
  echo "## $p: peers.sh ${args[*]} --ours '$ours'"
  "$harness/peers.sh" "${args[@]}" --ours "$ours"
  echo
done
