#!/usr/bin/env bash
# qrxscan beside `cat` of the same files: how close the scan comes to the cost of reading them.
#
#   bench/engine/versus_cat.sh DATA_DIR TURNS QRXSCAN [QRXSCAN...]
#
# DATA_DIR is a set made by run.sh (sigs.txt, corpus/, empty.bin). Each turn runs cat of every
# corpus file to /dev/null, then each qrxscan on the corpus and on the empty file (its load),
# all pinned to one core (QRX_BENCH_CPU, default 1), files in the page cache. Alternating turns
# spread the load of a shared machine over all of them alike. CPU seconds (user + system) per
# run; throughput is the corpus over CPU seconds, qrxscan's load taken off; the ratio to cat is
# taken within each turn, then summarised as median [min - max] over the turns.
set -euo pipefail
DATA=$1
TURNS=$2
shift 2
CPU=${QRX_BENCH_CPU:-1}
LIST=$(mktemp)
TIMES=$(mktemp)
trap 'rm -f "$LIST" "$TIMES"' EXIT
find "$DATA/corpus" -type f -print0 > "$LIST"
BYTES=$(du -sb "$DATA/corpus" | cut -f1)
xargs -0 -a "$LIST" cat > /dev/null  # into the page cache

# cpu_seconds COMMAND...: user + system seconds of the command and its children.
# (qrxscan exits with 1 when it finds something.)
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o "$TIMES" "$@" > /dev/null 2>&1 || true
  tail -1 "$TIMES" | awk '{ print $1 + $2 }'
}

declare -A ratios rates
cat_rates=()
for ((turn = 0; turn < TURNS; turn++)); do
  cat_s=$(cpu_seconds taskset -c "$CPU" xargs -0 -a "$LIST" cat)
  cat_rate=$(awk -v b="$BYTES" -v s="$cat_s" 'BEGIN { printf "%.0f", b / s / 1e6 }')
  cat_rates+=("$cat_rate")
  line="turn $turn: cat ${cat_s}s ${cat_rate} MB/s"
  for scanner in "$@"; do
    load_s=$(cpu_seconds taskset -c "$CPU" "$scanner" -q -s "$DATA/sigs.txt" "$DATA/empty.bin")
    scan_s=$(cpu_seconds taskset -c "$CPU" "$scanner" -q -s "$DATA/sigs.txt" "$DATA/corpus")
    rate=$(awk -v b="$BYTES" -v s="$scan_s" -v l="$load_s" 'BEGIN { d = s - l; printf "%.0f", b / (d > 0.001 ? d : 0.001) / 1e6 }')
    rates[$scanner]+="$rate "
    ratios[$scanner]+="$(awk -v r="$rate" -v c="$cat_rate" 'BEGIN { printf "%.3f", r / c }') "
    line+=" | $(basename "$(dirname "$scanner")")/$(basename "$scanner") ${scan_s}s (load ${load_s}s) ${rate} MB/s"
  done
  echo "$line"
done

summary() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { printf "%s [%s - %s]", a[int((NR + 1) / 2)], a[1], a[NR] }'; }
echo "corpus: $BYTES bytes"
echo "cat MB/s (CPU): $(printf '%s ' "${cat_rates[@]}" | summary)"
for scanner in "$@"; do
  echo "$scanner: MB/s (CPU, load off) $(summary <<< "${rates[$scanner]}"); ratio to cat $(summary <<< "${ratios[$scanner]}")"
done
