#!/bin/bash
# Runs in the guest: the 32-bit build's tests under the guest's Wine, in the prefix the disk
# holds, then the start check of the real program. Argument: the run's folder, whose job.env
# names the build (BUILD) and the CTest arguments (CTEST_ARGS, an array).
set -u
out=$1
# shellcheck source=/dev/null
source "$out/job.env"
# shellcheck source=scripts/guest/wine-session.sh
source "$(dirname "$0")/wine-session.sh"

qrx_guest_wine_session

# Programs run here 3 to 10 times slower than under the host's Wine, windows 10 to 40 times: the
# tests' timeouts, and the drivers' waits, stretch by this factor (cmake/QrxTestTimeoutScale.cmake).
# The start check below has its own bound, already the guest's.
scale=4

echo "guest: $(nproc) CPUs, $(wine --version), tests: ${CTEST_ARGS[*]:-all}, timeouts x$scale"
QRX_TEST_TIMEOUT_SCALE=$scale ctest --test-dir "$BUILD" --output-on-failure "${CTEST_ARGS[@]}"
status=$?

# The run command's check of the real program: its main window shows.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
if "$BUILD/wine-run" "$BUILD/bin/qrx_start_check.exe" "$BUILD/bin/Quorvex.exe" "Quorvex v$version" 300; then
  echo "ok - the start check: Quorvex.exe shows its main window"
else
  echo "not ok - the start check: Quorvex.exe did not show its main window"
  status=1
fi
wineserver -k
exit $status
