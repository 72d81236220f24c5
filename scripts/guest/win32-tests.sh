#!/usr/bin/env bash
# Builds the 32-bit Windows build and runs its tests in the emulated machine (guest.sh), as the
# test command does where this machine cannot execute 32-bit code: the default set, or all of
# them with QRX_WIN32_EMULATED_ALL=1. Exits non-zero when a test fails or the guest does not
# finish.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/guest/guest.sh
source "$(dirname "$0")/guest.sh"

qrx_setup
qrx_build_windows win32
qrx_guest_win32_tests
