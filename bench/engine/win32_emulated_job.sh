#!/bin/bash
# Runs in the emulated machine: wine_turns.sh with the 32-bit build under the guest's Wine.
# Argument: the run's folder, whose job.env names BUILD, DATA, NATIVE and TURNS.
set -u
# shellcheck source=/dev/null
source "$1/job.env"
# shellcheck source=scripts/guest/wine-session.sh
source "$(dirname "$0")/../../scripts/guest/wine-session.sh"

qrx_guest_wine_session
echo "guest: $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2), $(wine --version)"
bash "$(dirname "$0")/wine_turns.sh" "$TURNS" "$DATA" "$NATIVE" "$BUILD" win32
status=$?
wineserver -k
exit $status
