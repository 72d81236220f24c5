# shellcheck shell=bash
# Shared by the run and test commands: set-up, builds, the Windows builds this machine can run,
# and the X display. Sourced, not run. Every path is quoted: the project may live in a folder
# whose name holds spaces, accents or shell characters.

QRX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QRX_BUILD=${QRX_BUILD:-$QRX_ROOT/build}
QRX_JOBS=${QRX_JOBS:-$(nproc)}

# A line of the command's own, with the minutes and seconds since it started: where the time goes.
qrx_log() { printf '== %02d:%02d %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*" >&2; }

# qrx_at_exit COMMAND [ARGUMENTS...]: runs it when the script ends, however it ends, after the
# commands added before it.
QRX_EXIT_ACTIONS=()
qrx_at_exit() {
  QRX_EXIT_ACTIONS+=("$(printf '%q ' "$@")")
  trap qrx_run_exit_actions EXIT
}
qrx_run_exit_actions() {
  local action
  for action in "${QRX_EXIT_ACTIONS[@]}"; do eval "$action" || true; done
}

# Ends a process group, if it is still there.
qrx_kill_group() { kill -TERM -- "-$1" 2>/dev/null || true; }

# The arguments after the first, joined by the first.
qrx_join() {
  local separator=$1 line=${2-} item
  shift
  [ $# -eq 0 ] || shift
  for item; do line+=$separator$item; done
  printf '%s' "$line"
}

# Debian packages the builds and tests need; installed when missing. The 32-bit part of Wine
# installs everywhere, even where the machine cannot execute it.
QRX_PACKAGES=(cmake ninja-build g++ clang googletest zlib1g-dev shellcheck
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine32:i386 wine64 xvfb xdotool imagemagick util-linux wixl)

# Wine takes command lines and file names in the locale's charset: UTF-8, whatever the caller had.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

# The packages of the arguments that are not installed, one a line.
qrx_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

qrx_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

qrx_setup() {
  local missing=()
  mapfile -t missing < <(qrx_missing_packages "${QRX_PACKAGES[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  qrx_log "installing: ${missing[*]}"
  qrx_as_root dpkg --add-architecture i386
  qrx_as_root apt-get update -q
  qrx_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The peers a benchmark runs beside ours, installed when missing.
qrx_install_peers() {
  local missing=()
  mapfile -t missing < <(qrx_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  qrx_log "installing: ${missing[*]}"
  qrx_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# The Windows builds: win32 is the product we ship, win64 the same sources for 64-bit Windows.
qrx_toolchain() { case "$1" in win32) echo mingw-i686 ;; win64) echo mingw-x86_64 ;; esac; }

# qrx_build_windows win32|win64 [TARGET...]: all of it, or the targets named.
qrx_build_windows() {
  local build=$1 targets=()
  shift
  [ $# -eq 0 ] || targets=(--target "$@")
  qrx_log "building the $build build${*:+ ($*)}"
  cmake -S "$QRX_ROOT" -B "$QRX_BUILD/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QRX_ROOT/cmake/$(qrx_toolchain "$build").cmake" >/dev/null
  cmake --build "$QRX_BUILD/$build" -j "$QRX_JOBS" "${targets[@]}"
}

# The native build of the portable core, under AddressSanitizer and UBSan.
qrx_build_native() {
  qrx_log "building the native build"
  cmake -S "$QRX_ROOT" -B "$QRX_BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQRX_SANITIZE=ON >/dev/null
  cmake --build "$QRX_BUILD/native" -j "$QRX_JOBS"
}

# What a Wine loader that cannot start says, on one line.
qrx_loader_error() { { "$1" --version 2>&1 || true; } | tail -n 1 | sed "s|^.*: ||"; }

# Sets QRX_RUNNABLE to the Windows builds this machine can run, best first, QRX_SKIPPED to why
# the others cannot, QRX_EMULATED to those the test command runs in an emulated machine
# instead (scripts/guest/) and QRX_CANNOT_RUN to those it has no way to run. Some machines cannot execute 32-bit code at all; QRX_WIN32_EMULATED=1
# takes that path on any machine, QRX_WIN64_ONLY=1 leaves the 32-bit build untested.
qrx_find_runnable_builds() {
  QRX_RUNNABLE=() QRX_SKIPPED=() QRX_EMULATED=() QRX_CANNOT_RUN=()
  if [ "${QRX_WIN64_ONLY:-0}" = 1 ]; then
    QRX_SKIPPED+=("win32 skipped: QRX_WIN64_ONLY=1")
  elif [ "${QRX_WIN32_EMULATED:-0}" = 1 ]; then
    QRX_EMULATED+=(win32) QRX_SKIPPED+=("win32 not run natively: QRX_WIN32_EMULATED=1")
  elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
    QRX_RUNNABLE+=(win32)
  else
    QRX_EMULATED+=(win32)
    QRX_SKIPPED+=("win32 not run natively: this machine cannot execute 32-bit code ($(qrx_loader_error /usr/lib/wine/wine))")
  fi
  if /usr/lib/wine/wine64 --version >/dev/null 2>&1; then
    QRX_RUNNABLE+=(win64)
  else
    QRX_CANNOT_RUN+=(win64)
    QRX_SKIPPED+=("win64 not run: Wine's 64-bit loader does not start ($(qrx_loader_error /usr/lib/wine/wine64))")
  fi
}

# One line: which Windows builds run here, and why any other does not.
qrx_runnable_summary() {
  local line="${QRX_RUNNABLE[*]:-none}"
  [ ${#QRX_SKIPPED[@]} -eq 0 ] || line+=" ($(qrx_join '; ' "${QRX_SKIPPED[@]}"))"
  echo "$line"
}

# What became of each Windows build's tests, for the closing line: a build is tested when its
# tests ran and passed. qrx_record_outcome BUILD EXIT-CODE, where 0 is a pass, 1 a failure and
# anything else tests that could not run.
QRX_PASSED=() QRX_FAILED=() QRX_NOT_RUN=()
qrx_record_outcome() {
  case $2 in
    0) QRX_PASSED+=("$1") ;;
    1) QRX_FAILED+=("$1") ;;
    *) QRX_NOT_RUN+=("$1") ;;
  esac
}

# The closing line of the test command. Fails unless every Windows build was tested and passed,
# leaving aside a build skipped on request (QRX_WIN64_ONLY=1): a build that could not be tested
# here is a failure, not a pass.
qrx_closing_line() {
  local line status=0
  line="Windows builds tested: $(qrx_join ', ' "${QRX_PASSED[@]}")"
  [ ${#QRX_PASSED[@]} -gt 0 ] || line+="none"
  if [ ${#QRX_FAILED[@]} -gt 0 ]; then line+="; failed: $(qrx_join ', ' "${QRX_FAILED[@]}")"; status=1; fi
  if [ ${#QRX_NOT_RUN[@]} -gt 0 ]; then line+="; could not run: $(qrx_join ', ' "${QRX_NOT_RUN[@]}")"; status=1; fi
  [ ${#QRX_SKIPPED[@]} -eq 0 ] || line+=" ($(qrx_join '; ' "${QRX_SKIPPED[@]}"))"
  qrx_log "$line"
  return $status
}

# Gives the caller an X display: the one it has, or a private Xvfb that ends with the script.
# Turns the BMP screenshots in the folder given into PNG files.
qrx_png_screenshots() {
  local bmp
  for bmp in "$1"/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
}

qrx_need_display() {
  if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then return 0; fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  # Wine goes first: its processes would complain of a display that vanished under them.
  qrx_at_exit qrx_wine_stop
  qrx_at_exit kill $!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
  qrx_log "Xvfb did not start"; return 1
}

# Starts the Wine session of a build's prefix before its tests: a server of its own that stays
# up until the command ends (qrx_wine_stop), and the prefix's background programs started by a
# program of ours. Started by the first test instead, they would hold that test's output pipe
# open, and CTest would wait on them until the test's timeout. A server already running (left by
# an earlier step, such as the screenshots) is ended first: it would end between two tests and
# be started again by the next one. The first start makes the prefix where it is new. The
# tests run whether this succeeds or not.
qrx_wine_session() {
  local run="$QRX_BUILD/$1/wine-run" prefix="$QRX_BUILD/$1/wineprefix"
  {
    "$run" cmd /c exit
    WINEPREFIX="$prefix" wineserver -k
    WINEPREFIX="$prefix" wineserver -w
    WINEPREFIX="$prefix" wineserver -p
    "$run" cmd /c exit
  } </dev/null >/dev/null 2>&1 || true
}

# Ends the Wine processes of every build's prefix.
qrx_wine_stop() {
  local prefix
  for prefix in "$QRX_BUILD"/win32/wineprefix "$QRX_BUILD"/win64/wineprefix; do
    [ -d "$prefix" ] || continue
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null && WINEPREFIX="$prefix" wineserver -w 2>/dev/null
  done
  true
}

# The fuzz build: clang with libFuzzer, AddressSanitizer and UBSan, in a folder of its own.
# Configures it and prints the folder; build targets in it with cmake --build.
qrx_configure_fuzz() {
  local build="$QRX_BUILD/fuzz"
  command -v clang++ >/dev/null || qrx_setup >&2
  CC=clang CXX=clang++ cmake -S "$QRX_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQRX_SANITIZE=ON -DQRX_FUZZ=ON >/dev/null
  echo "$build"
}
