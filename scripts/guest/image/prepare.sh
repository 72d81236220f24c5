#!/bin/bash
# The guest's first boot, once per disk: ends the package set-up the chroot could not finish
# (i386 maintainer scripts, where the host cannot execute 32-bit code) and makes the 32-bit Wine
# prefix the tests run in, as the build's own wine-run makes it. Argument: the run's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8

dpkg --configure -a
broken=$(dpkg --audit)
if [ -n "$broken" ]; then echo "packages left unconfigured: $broken"; exit 1; fi

# No Wine outside this run: a test of the guest never sees the host's prefix nor ~/.wine.
sed -e 's|@QRX_WINEPREFIX_SHELL_WORD@|/var/lib/qrx/win32-prefix|' -e 's|@QRX_WINEARCH_SHELL_WORD@|win32|' \
    -e 's|@QRX_WINE_LOADER_SHELL_WORD@|wine|' "$root/scripts/wine-run.in" >/usr/local/bin/qrx-wine-run
chmod +x /usr/local/bin/qrx-wine-run
Xvfb :0 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:0
export WINEPREFIX=/var/lib/qrx/win32-prefix
# The first start right after wineboot was seen to fail to load kernel32 on a loaded host; the
# prefix is then complete, and the start after it is the one that counts.
/usr/local/bin/qrx-wine-run cmd /c exit || echo "first start in the new prefix: exit $?"
wineserver -w
test -f "$WINEPREFIX/.qrx-ready"
/usr/local/bin/qrx-wine-run cmd /c exit
wineserver -w
echo "Wine prefix ready: $(wine --version)"
