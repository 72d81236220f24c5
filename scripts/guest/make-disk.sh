#!/usr/bin/env bash
# Makes the emulated machine's disk for this build folder when its recipe has none yet (guest.sh),
# one maker at a time; the test command runs it beside the builds. Exits non-zero when the disk
# could not be made.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=scripts/guest/guest.sh
source "$(dirname "$0")/guest.sh"

mkdir -p "$QRX_GUEST_DIR"
exec {lock}>"$QRX_GUEST_DIR/lock"
flock "$lock"
qrx_guest_image >/dev/null
