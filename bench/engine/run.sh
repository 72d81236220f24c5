#!/usr/bin/env bash
# Side-by-side benchmark of the scanning engine (qrxscan), YARA, ClamAV and Hyperscan (the
# fastest public multi-pattern matcher, through qrx_hs_scan) on the same signatures and the same
# corpus, one core each, files in the page cache.
#
#   bench/engine/run.sh [CORPUS_MIB] [SIGNATURES] [RUNS]     (defaults: 1024 37999 3)
#
# Two signature sets, each with its own corpus (QRX_BENCH_SETS, default "own executables"):
# "own" draws signature bytes from byte frequencies over real files of all kinds; "executables"
# cuts signatures from executables and scans a corpus cut from executables.
#
# Inputs are generated once per size and seed under $QRX_BENCH_DIR (default /tmp/qrx-bench-engine).
# The tools take turns: each of the RUNS rounds runs every tool once on an empty file (its
# load) and once on the corpus, so that the load of a shared machine falls on all of them
# alike; each figure is the median over the rounds, and qrxscan's speed over each peer's is
# taken within each round, then given as median [lowest - highest].
# QRX_BENCH_SHAPES=1 adds, per set, a run per signature shape (plain, "??", nibble, gap) alone.
# Throughput is given by wall time and by CPU time (user + system): on a machine shared with
# other work the second is the steadier figure.
# Installs Debian's yara, clamav and libhyperscan-dev when missing; never updates signatures or
# uses the network beyond that install.
set -euo pipefail
ROOT=${QRX_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
# shellcheck source=scripts/lib.sh
source "$ROOT/scripts/lib.sh"
CORPUS_MIB=${1:-1024}
SIGNATURES=${2:-37999}
RUNS=${3:-3}
SEED=${QRX_BENCH_SEED:-20261210}
WORK=${QRX_BENCH_DIR:-/tmp/qrx-bench-engine}
BUILD=${QRX_BENCH_BUILD:-$WORK/build}
SETS=${QRX_BENCH_SETS:-own executables}
CPU=${QRX_BENCH_CPU:-1}
TOOLS=(qrx yara clam hs)

log() { printf '== %s\n' "$*" >&2; }

build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRX_SANITIZE=OFF -DQRX_BENCH=ON >/dev/null
  cmake --build "$BUILD" -j "${QRX_JOBS:-2}" --target qrxscan qrx_bench_gen >/dev/null
  # Hyperscan runs on x86-64 only: elsewhere the others are compared without it.
  cmake --build "$BUILD" -j "${QRX_JOBS:-2}" --target qrx_hs_scan >/dev/null 2>&1 || {
    log "no Hyperscan here: compared without it"
    TOOLS=(qrx yara clam)
  }
}

# generate SET: the signatures and corpus of one set, into $DATA.
generate() {
  if [ -f "$DATA/done" ]; then return 0; fi
  log "generating $SIGNATURES signatures ($1) and a $CORPUS_MIB MiB corpus in $DATA"
  rm -rf "$DATA"
  if [ "$1" = executables ]; then
    "$BUILD/bin/qrx_bench_gen" --executables "$DATA" $((CORPUS_MIB << 20)) "$SIGNATURES" "$SEED" \
      /usr/lib /usr/bin /usr/x86_64-w64-mingw32 >&2
  else
    "$BUILD/bin/qrx_bench_gen" "$DATA" $((CORPUS_MIB << 20)) "$SIGNATURES" "$SEED" \
      /usr/lib /usr/share/doc /usr/include /usr/bin >&2
  fi
  : > "$DATA/empty.bin"
  touch "$DATA/done"
}

# Each tool's command on a path, with the signatures in $SIGS (by default those of $DATA); its
# output is turned into sorted "path<TAB>name" lines.
run_qrx()   { taskset -c "$CPU" "$BUILD/bin/qrxscan" -q -s "$SIGS/sigs.txt" "$1"; }
run_hs()    { taskset -c "$CPU" "$BUILD/bin/qrx_hs_scan" "$SIGS/sigs.txt" "$SIGS/sigs.hs" "$1"; }
run_yara()  { taskset -c "$CPU" yara -p 1 -r -w "$SIGS/sigs.yar" "$1"; }
run_clam()  {
  taskset -c "$CPU" clamscan --infected --no-summary -d "$SIGS/sigs.ndb" -r \
    --scan-archive=no --scan-pe=no --scan-elf=no --scan-ole2=no --scan-pdf=no --scan-html=no --scan-mail=no \
    --scan-swf=no --scan-xmldocs=no --scan-image=no --scan-image-fuzzy-hash=no --scan-hwp3=no --scan-onenote=no --heuristic-alerts=no --alert-broken=no \
    --max-filesize=2000M --max-scansize=2000M --max-scantime=3600000 "$1"
}
verdicts_qrx()  { sort -u; }
verdicts_yara() { awk '{ name = $1; $1 = ""; sub(/^ /, ""); print $0 "\t" name }' | sort; }
verdicts_hs()   { sort -u; }
verdicts_clam() { sed -n 's/^\(.*\): \(.*\)\.UNOFFICIAL FOUND$/\1\t\2/p' | sort -u; }

# Median of the arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# "median [lowest - highest]" of the arguments.
spread() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { printf "%s [%s - %s]", a[int((NR + 1) / 2)], a[1], a[NR] }'; }

# measure TOOL PATH: one run; prints "wall_seconds cpu_seconds peak_kib" and keeps its output
# in $WORK/TOOL.out.
measure() {
  local tool=$1 path=$2 s u y m
  /usr/bin/time -f '%e %U %S %M' -o "$WORK/time" \
    bash -c "$(declare -f "run_$tool"); $(declare -p SIGS BUILD CPU); run_$tool \"\$1\"" bash "$path" \
    > "$WORK/$tool.out" 2> "$WORK/$tool.err" || true
  read -r s u y m < <(tail -1 "$WORK/time")
  echo "$s $(awk -v u="$u" -v y="$y" 'BEGIN { print u + y }') $m"
}

# Megabytes per second for `bytes` over (total - load) seconds.
rate() { awk -v b="$1" -v t="$2" -v l="$3" 'BEGIN { s = t - l; printf "%.0f", b / (s > 0.001 ? s : 0.001) / 1e6 }'; }

# prepare_hs: compiles Hyperscan's database of $SIGS once (kept as sigs.hs) and says how long
# it took: the later runs only load it.
prepare_hs() {
  [[ " ${TOOLS[*]} " == *" hs "* ]] || return 0
  [ -f "$SIGS/sigs.hs" ] && return 0
  log "hs: compiling the signatures"
  "$BUILD/bin/qrx_hs_scan" "$SIGS/sigs.txt" "$SIGS/sigs.hs" "$DATA/empty.bin" 2>&1 >/dev/null | tail -1 >&2
}

# bench_set SET: one table of the tools on one signature set and its corpus.
bench_set() {
  DATA=$WORK/data-$1-$CORPUS_MIB-$SIGNATURES-$SEED
  SIGS=$DATA
  generate "$1"
  prepare_hs
  printf '\n### signatures: %s (%s, load average %s)\n' "$1" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  local bytes
  bytes=$(du -sb "$DATA/corpus" | cut -f1)
  log "warming the page cache"
  find "$DATA/corpus" -type f -print0 | xargs -0 cat > /dev/null
  local read_s
  read_s=$( { /usr/bin/time -f '%e' bash -c "find \"\$1\" -type f -print0 | xargs -0 cat > /dev/null" bash "$DATA/corpus"; } 2>&1 | tail -1)

  local run tool load_s load_cpu total_s total_cpu peak_kib
  local -A loads peaks walls cpus cpu_now ratios
  for ((run = 0; run < RUNS; run++)); do
    log "round $((run + 1)) of $RUNS"
    for tool in "${TOOLS[@]}"; do
      read -r load_s load_cpu _ < <(measure "$tool" "$DATA/empty.bin")
      read -r total_s total_cpu peak_kib < <(measure "$tool" "$DATA/corpus")
      loads[$tool]+="$load_s "
      peaks[$tool]+="$peak_kib "
      walls[$tool]+="$(rate "$bytes" "$total_s" "$load_s") "
      cpu_now[$tool]=$(rate "$bytes" "$total_cpu" "$load_cpu")
      cpus[$tool]+="${cpu_now[$tool]} "
    done
    for tool in "${TOOLS[@]}"; do
      ratios[$tool]+="$(awk -v q="${cpu_now[qrx]}" -v t="${cpu_now[$tool]}" 'BEGIN { printf "%.2f", q / t }') "
    done
  done

  printf '\n%-6s %8s %9s %13s %12s %24s %9s  %s\n' tool "load s" "peak MiB" "MB/s (wall)" "MB/s (cpu)" \
    "qrxscan / tool (cpu)" infected "verdicts vs qrxscan"
  local agree
  for tool in "${TOOLS[@]}"; do
    "verdicts_$tool" < "$WORK/$tool.out" > "$WORK/$tool.verdicts"
    cut -f1 "$WORK/$tool.verdicts" | sort -u > "$WORK/$tool.files"
    if [ "$tool" = qrx ]; then
      agree="-"
    else
      agree="$(comm -3 "$WORK/qrx.files" "$WORK/$tool.files" | wc -l) files differ"
    fi
    # shellcheck disable=SC2086  # each list holds one figure a word
    printf '%-6s %8s %9d %13s %12s %24s %9s  %s\n' "$tool" "$(median ${loads[$tool]})" \
      "$(($(median ${peaks[$tool]}) / 1024))" "$(median ${walls[$tool]})" "$(median ${cpus[$tool]})" \
      "$(if [ "$tool" = qrx ]; then echo -; else spread ${ratios[$tool]}; fi)" "$(wc -l < "$WORK/$tool.files")" "$agree"
  done
  printf '\nqrxscan load = reading the text file and building the engine; the build alone (initscan): %s s\n' \
    "$("$BUILD/bin/qrxscan" --stats -s "$DATA/sigs.txt" "$DATA/empty.bin" | sed -n 's/^# init-seconds: //p')"
  if [ -f "$SIGS/sigs.hs" ]; then
    printf 'hs load = loading the database compiled beforehand (%s MB)\n' "$(($(stat -c %s "$SIGS/sigs.hs") / 1000000))"
  fi
  # Every name qrxscan gives must be among the rules YARA saw in that file.
  local names_ok
  names_ok=$(comm -23 "$WORK/qrx.verdicts" <(sort "$WORK/yara.verdicts") | wc -l)
  printf 'corpus: %s bytes in %s files; planted: %s; reading alone: %.0f MB/s\n' "$bytes" \
    "$(find "$DATA/corpus" -type f | wc -l)" "$(wc -l < "$DATA/planted.txt")" \
    "$(awk -v b="$bytes" -v s="$read_s" 'BEGIN { print b / (s > 0.001 ? s : 0.001) / 1e6 }')"
  printf 'qrxscan names not among the rules YARA matched in the same file: %s\n' "$names_ok"
  printf 'planted files qrxscan missed: %s\n' "$(cut -f1 "$DATA/planted.txt" | sort -u | comm -23 - "$WORK/qrx.files" | wc -l)"
  # Where the filter's work goes: positions, bitmap passes, atom hits, window passes, piece checks.
  "$BUILD/bin/qrxscan" -q --stats -s "$DATA/sigs.txt" "$DATA/corpus" | grep -E '^# (positions|bitmap|atom|window|piece)' || true
}

# bench_shapes: the corpus of $DATA against the signatures of each shape alone (plain, "??",
# nibble, gap: shapes.txt), so that a shape costing far more than its share of the set shows.
# One run per tool (RUNS does not apply): the point is the proportions.
bench_shapes() {
  [ -f "$DATA/shapes.txt" ] || return 0
  local bytes shape tool load_s load_cpu total_s total_cpu agree work
  bytes=$(du -sb "$DATA/corpus" | cut -f1)
  printf '\n#### one shape at a time (same corpus)\n%-7s %6s  %-5s %8s %12s %9s  %s\n' shape sigs tool "load s" \
    "MB/s (cpu)" infected "verdicts vs qrxscan; qrxscan's atom hits / window passes / piece checks"
  for shape in plain any nibble gap; do
    SIGS=$DATA/shape-$shape
    mkdir -p "$SIGS"
    awk -F'\t' -v s="$shape" '$2 == s { print $1 }' "$DATA/shapes.txt" > "$SIGS/names"
    awk -F'\t' 'NR == FNR { keep[$1] = 1; next } keep[$1]' "$SIGS/names" "$DATA/sigs.txt" > "$SIGS/sigs.txt"
    awk 'NR == FNR { keep[$1] = 1; next } keep[$2]' "$SIGS/names" "$DATA/sigs.yar" > "$SIGS/sigs.yar"
    awk -F: 'NR == FNR { keep[$1] = 1; next } keep[$1]' "$SIGS/names" "$DATA/sigs.ndb" > "$SIGS/sigs.ndb"
    prepare_hs
    for tool in "${TOOLS[@]}"; do
      read -r load_s load_cpu _ < <(measure "$tool" "$DATA/empty.bin")
      read -r total_s total_cpu _ < <(measure "$tool" "$DATA/corpus")
      "verdicts_$tool" < "$WORK/$tool.out" | cut -f1 | sort -u > "$WORK/$tool.files"
      if [ "$tool" = qrx ]; then
        # (qrxscan exits with 1 when it finds something)
        work=$({ "$BUILD/bin/qrxscan" -q --stats -s "$SIGS/sigs.txt" "$DATA/corpus" || true; } |
          sed -n 's/^# \(atom-hits\|window-passes\|piece-checks\): //p' | paste -sd/)
        agree="- ; $work"
      else
        agree="$(comm -3 "$WORK/qrx.files" "$WORK/$tool.files" | wc -l) files differ"
      fi
      printf '%-7s %6s  %-5s %8s %12s %9s  %s\n' "$shape" "$(wc -l < "$SIGS/names")" "$tool" "$load_s" \
        "$(rate "$bytes" "$total_cpu" "$load_cpu")" "$(wc -l < "$WORK/$tool.files")" "$agree"
    done
  done
  SIGS=$DATA
}

main() {
  qrx_install_peers yara clamav libhyperscan-dev pkg-config time util-linux
  build
  local set
  for set in $SETS; do
    bench_set "$set"
    if [ -n "${QRX_BENCH_SHAPES:-}" ]; then bench_shapes; fi
  done
}

main "$@"
