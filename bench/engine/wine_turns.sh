#!/usr/bin/env bash
# Alternating turns of the native qrxscan and a Windows build's qrxscan.exe under Wine on one
# data set made by qrx_bench_gen: each program on the empty file (its load), then on the corpus.
# One line per run: "turn N TOOL INPUT real user system", in seconds; user and system are those
# of the program and of the Wine processes it starts, not of Wine's server (started before).
#
#   wine_turns.sh TURNS DATA NATIVE_QRXSCAN WINDOWS_BUILD NAME
#
# WINDOWS_BUILD is a Windows build folder (its wine-run and bin/qrxscan.exe); NAME names its
# runs. QRX_BENCH_CPU pins every run to that CPU. Each program's finds on the corpus are left in
# DATA/found-TOOL.txt.
set -euo pipefail
TURNS=$1 DATA=$2 NATIVE=$3 BUILD=$4 NAME=$5
pin=()
if [ -n "${QRX_BENCH_CPU:-}" ]; then pin=(taskset -c "$QRX_BENCH_CPU"); fi
find "$DATA/corpus" -type f -exec cat {} + >/dev/null  # into the page cache
"$BUILD/wine-run" cmd /c exit                          # the prefix and Wine's server up
TIMEFORMAT='%R %U %S'
for ((turn = 1; turn <= TURNS; turn++)); do
  for tool in native "$NAME"; do
    command=("$NATIVE")
    if [ "$tool" != native ]; then command=("$BUILD/wine-run" "$BUILD/bin/qrxscan.exe"); fi
    for input in empty.bin corpus; do
      # qrxscan exits with 1 when it finds something.
      times=$({ time "${pin[@]}" "${command[@]}" -q -s "$DATA/sigs.txt" "$DATA/$input" >"$DATA/found-$tool.txt" 2>&1 || true; } 2>&1)
      echo "turn $turn $tool $input $times"
    done
  done
done
