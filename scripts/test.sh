#!/usr/bin/env bash
# Builds everything (native, 32-bit and 64-bit Windows) and runs every test: native (under
# ASan/UBSan), then the Windows tests under Wine, with the end-to-end tests that drive the real
# Quorvex.exe in Xvfb, on every Windows build this machine can run. Where it cannot execute
# 32-bit code, the 32-bit build's tests run in an emulated machine (scripts/guest/). Exits
# non-zero on any failure, and when a Windows build could not be tested. QRX_WIN32_EMULATED=1
# takes the emulated path on any machine; QRX_WIN64_ONLY=1 runs the Windows tests of the 64-bit
# build only.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/guest/guest.sh
source "$(dirname "$0")/guest/guest.sh"

qrx_setup
qrx_find_runnable_builds
# The emulated machine's disk, when it has to be made, is made while the builds run.
[ ${#QRX_EMULATED[@]} -eq 0 ] || qrx_guest_disk_in_background
qrx_build_native
# Tested in the emulated machine alone, the 32-bit build needs only what its tests there run.
if [ ${#QRX_EMULATED[@]} -gt 0 ] && qrx_guest_runs_default_set; then
  qrx_build_windows win32 qrx_emulated_tests
else
  qrx_build_windows win32
fi
qrx_build_windows win64

status=0
qrx_log "native tests"
ctest --test-dir "$QRX_BUILD/native" --output-on-failure -j "$QRX_JOBS" || status=1

if [ ${#QRX_RUNNABLE[@]} -gt 0 ]; then
  qrx_need_display
  qrx_log "screenshots"
  "$QRX_ROOT/scripts/screenshots.sh" "$QRX_BUILD/screenshots" "${QRX_RUNNABLE[0]}" || status=1
fi
for build in "${QRX_RUNNABLE[@]}"; do
  qrx_log "Windows tests of the $build build under Wine (display $DISPLAY)"
  qrx_wine_session "$build"
  code=0
  ctest --test-dir "$QRX_BUILD/$build" --output-on-failure -j "$QRX_JOBS" || code=1
  qrx_record_outcome "$build" $code
done
# Some tests leave screenshots of their own there (the grid with long texts).
qrx_png_screenshots "$QRX_BUILD/screenshots"
for build in "${QRX_EMULATED[@]}"; do
  qrx_log "Windows tests of the $build build in the emulated machine"
  code=0
  qrx_guest_win32_tests || code=$?
  qrx_record_outcome "$build (emulated)" $code
done
for build in "${QRX_CANNOT_RUN[@]}"; do qrx_record_outcome "$build" 2; done
qrx_closing_line || status=1
exit $status
