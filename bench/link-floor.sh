#!/usr/bin/env bash
# The floor of a paced profile for a download over ten fresh connections: how long one fresh
# connection takes for one tenth of the file, next to the same range again on that connection
# once it is warm. Ten connections paced one by one cannot end before one of them has fetched
# its tenth, whatever the scheduling; the warm figure is the link limit plus one round trip.
#
# Runs inside the harness's network namespaces (peers.sh --ours); each round also downloads the
# whole file with QV_FETCH so that the harness's check of the file stays a real one. The
# figures go to stdout as a table of medians.
# usage: bench/link-floor.sh QV_FETCH [peers.sh options]   e.g. --size 64 --runs 3 --rtt 40 --conn-rate 4m
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${KROVLIN_BENCH:-$root/../shared/bench}
qv=$1
shift
size=256
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[i]}" = --size ]; then size=${args[i + 1]}; fi
done
work=$(mktemp -d /tmp/qv-link-floor-XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
last=$(((size << 20) / 10 - 1))
# One curl call, two transfers of bytes 0-last over one connection: fresh, then warm.
cat >"$work/round.sh" <<EOF
#!/usr/bin/env bash
set -e
curl -sS -r 0-$last -w '%{time_connect} %{time_starttransfer} %{time_total}\n' -o /dev/null "\$1" \\
  -o /dev/null "\$1" >>"$work/times"
exec "$qv" "\$1" "\$2"
EOF
chmod 755 "$work/round.sh"
"$harness/peers.sh" "${args[@]}" --peers none --ours "qv=$work/round.sh {url} {out}" >/dev/null
# Odd lines: fresh connections (connect, first byte, total); even lines: the same connection, warm.
median() { sort -g | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]; else print "-"}'; }
col() { awk -v p="$1" -v c="$2" 'NR % 2 == p {print $c}' "$work/times" | median; }
echo "| connection | range | connect_s | first_byte_s | total_s |"
echo "| --- | --- | --- | --- | --- |"
echo "| fresh | 0-$last | $(col 1 1) | $(col 1 2) | $(col 1 3) |"
echo "| warm | 0-$last | - | $(col 0 2) | $(col 0 3) |"
