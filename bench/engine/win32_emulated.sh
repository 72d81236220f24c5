#!/usr/bin/env bash
# The Windows builds' engine speed beside the native one, the 32-bit build included where this
# machine cannot execute 32-bit code: in the emulated machine of scripts/guest/, the 32-bit
# qrxscan.exe under Wine alternates with the native qrxscan; on the host, the 64-bit
# qrxscan.exe under Wine with the native one. Signatures cut from executables, a corpus cut
# from executables (as run.sh's "executables" set).
#
#   bench/engine/win32_emulated.sh [CORPUS_MIB] [TURNS]      (defaults: 64 3)
#
# The emulated processor is many times slower than the host's: the figure that means something
# is each Windows build's MB per CPU-second as a share of the native program's in the same
# machine, taken within each turn. Load is taken off (each program's run on an empty file).
# Every program must flag the same files. Inputs are kept in $QRX_BUILD/bench-win32/ (the
# guest mounts the build folder).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib.sh
source "$HERE/../../scripts/lib.sh"
# shellcheck source=scripts/guest/guest.sh
source "$QRX_ROOT/scripts/guest/guest.sh"
CORPUS_MIB=${1:-64}
TURNS=${2:-3}
SEED=${QRX_BENCH_SEED:-20261210}
SIGNATURES=37999
NATIVE_BUILD=${QRX_BENCH_DIR:-/tmp/qrx-bench-engine}/build
WORK=$QRX_BUILD/bench-win32
DATA=$WORK/executables-$CORPUS_MIB-$SIGNATURES-$SEED

qrx_setup
cmake -S "$QRX_ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRX_SANITIZE=OFF -DQRX_BENCH=ON >/dev/null
cmake --build "$NATIVE_BUILD" -j "${QRX_JOBS:-2}" --target qrxscan qrx_bench_gen >/dev/null
qrx_build_windows win32
qrx_build_windows win64
qrx_need_display

if [ ! -f "$DATA/done" ]; then
  rm -rf "$DATA"
  "$NATIVE_BUILD/bin/qrx_bench_gen" --executables "$DATA" $((CORPUS_MIB << 20)) "$SIGNATURES" "$SEED" \
    /usr/lib /usr/bin /usr/x86_64-w64-mingw32 >&2
  : >"$DATA/empty.bin"
  touch "$DATA/done"
fi
# The guest runs the native program from the share.
cp "$NATIVE_BUILD/bin/qrxscan" "$WORK/qrxscan"

qrx_log "host: native and win64 under Wine, $TURNS turns on CPU ${QRX_BENCH_CPU:=1}"
QRX_BENCH_CPU=$QRX_BENCH_CPU "$HERE/wine_turns.sh" "$TURNS" "$DATA" "$WORK/qrxscan" "$QRX_BUILD/win64" win64 |
  tee "$WORK/host.txt"
# shellcheck disable=SC1003  # '\\' is tr's escape for one backslash
same_finds() { diff <(sort "$DATA/found-native.txt") <(tr -d '\r' <"$DATA/found-$1.txt" | tr '\\' / | sort) >/dev/null; }
same_finds win64 || { qrx_log "win64 flags other files than the native program"; exit 1; }

qrx_log "emulated machine: native and win32 under Wine, $TURNS turns"
mkdir -p "$QRX_GUEST_DIR"
exec {lock}>"$QRX_GUEST_DIR/lock"
flock "$lock"
image=$(qrx_guest_image)
run=$WORK/guest-run
rm -rf "$run" && mkdir -p "$run"
printf 'BUILD=%q\nDATA=%q\nNATIVE=%q\nTURNS=%q\n' "$QRX_BUILD/win32" "$DATA" "$WORK/qrxscan" "$TURNS" >"$run/job.env"
qrx_guest_boot "$image" "$HERE/win32_emulated_job.sh" "$run" 3600 snapshot | tee "$WORK/guest.txt"
same_finds win32 || { qrx_log "win32 flags other files than the native program"; exit 1; }

# summary WHERE FILE WINDOWS_TOOL: MB per CPU-second (load off) of both programs, the ratio
# taken within each turn, and their loads, as median [min - max] over the turns.
summary() {
  awk -v bytes="$(du -sb "$DATA/corpus" | cut -f1)" -v where="$1" -v win="$3" '
    $1 == "turn" { cpu[$2, $3, $4] = $6 + $7; turns[$2] = 1 }
    function spread(list, n, format,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return sprintf(format " [" format " - " format "]", list[int((n + 1) / 2)], list[1], list[n])
    }
    END {
      for (t in turns) {
        n++
        nat[n] = bytes / (cpu[t, "native", "corpus"] - cpu[t, "native", "empty.bin"]) / 1e6
        w[n] = bytes / (cpu[t, win, "corpus"] - cpu[t, win, "empty.bin"]) / 1e6
        r[n] = w[n] / nat[n]; nl[n] = cpu[t, "native", "empty.bin"]; wl[n] = cpu[t, win, "empty.bin"]
      }
      printf "%s: native %s MB/s, %s under Wine %s MB/s: %s / native %s; load %s s, native %s s\n", where,
        spread(nat, n, "%.0f"), win, spread(w, n, "%.0f"), win, spread(r, n, "%.2f"), spread(wl, n, "%.2f"), spread(nl, n, "%.2f")
    }' "$2"
}
echo "corpus: $(du -sb "$DATA/corpus" | cut -f1) bytes in $(find "$DATA/corpus" -type f | wc -l) files; $SIGNATURES signatures"
summary host "$WORK/host.txt" win64
summary "emulated machine" "$WORK/guest.txt" win32
