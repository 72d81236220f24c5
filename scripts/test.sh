#!/usr/bin/env bash
# Builds everything (native, 32-bit and 64-bit Windows) and runs every test: native (under
# ASan/UBSan), then the Windows tests under Wine, with the end-to-end tests that drive the real
# Quorvex.exe in Xvfb, on every Windows build this machine can run. Where it cannot execute
# 32-bit code, the 32-bit build's tests run in an emulated machine (scripts/guest/). Exits
# non-zero on any failure, and when no Windows build could run. QRX_WIN32_EMULATED=1 takes the
# emulated path on any machine; QRX_WIN64_ONLY=1 runs the Windows tests of the 64-bit build only.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/guest/guest.sh"

qrx_setup
qrx_find_runnable_builds
qrx_build_native
qrx_build_windows win32
qrx_build_windows win64

status=0
qrx_log "native tests"
ctest --test-dir "$QRX_BUILD/native" --output-on-failure -j "$QRX_JOBS" || status=1

summary=$(qrx_runnable_summary)
if [ ${#QRX_RUNNABLE[@]} -eq 0 ] && [ ${#QRX_EMULATED[@]} -eq 0 ]; then
  qrx_log "Windows tests: none can run on this machine: $summary"
  exit 1
fi
if [ ${#QRX_RUNNABLE[@]} -gt 0 ]; then
  qrx_need_display
  qrx_log "screenshots"
  "$QRX_ROOT/scripts/screenshots.sh" "$QRX_BUILD/screenshots" "${QRX_RUNNABLE[0]}" || status=1
fi
for build in "${QRX_RUNNABLE[@]}"; do
  qrx_log "Windows tests of the $build build under Wine (display $DISPLAY)"
  ctest --test-dir "$QRX_BUILD/$build" --output-on-failure -j "$QRX_JOBS" || status=1
done
# Some tests leave screenshots of their own there (the grid with long texts).
qrx_png_screenshots "$QRX_BUILD/screenshots"
if [ ${#QRX_EMULATED[@]} -gt 0 ]; then
  qrx_log "Windows tests of the win32 build in the emulated machine"
  qrx_guest_win32_tests || status=1
fi
tested="${QRX_EMULATED[*]/%/ (emulated)} ${QRX_RUNNABLE[*]}"
why=""
[ ${#QRX_SKIPPED[@]} -eq 0 ] || why=" ($(printf '%s; ' "${QRX_SKIPPED[@]}" | sed 's/; $//'))"
qrx_log "Windows builds tested: ${tested# }$why"
exit $status
