# shellcheck shell=bash
# Sourced in the guest by a job whose $BUILD is the 32-bit build: starts that build's Wine
# session. The build's wine-run names its prefix inside the build folder: the guest's own prefix
# goes there, over whatever the host has in it. Wine's background processes start here, before
# any program the job runs: started by the first one, they would hold its output pipe and hang
# it, and their time would count in its own.
qrx_guest_wine_session() {
  mkdir -p "$BUILD/wineprefix"
  mount --bind /var/lib/qrx/win32-prefix "$BUILD/wineprefix"
  Xvfb :0 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X0 ] && break; sleep 0.2; done
  export DISPLAY=:0 LANG=C.UTF-8 WINEPREFIX=$BUILD/wineprefix WINEARCH=win32 WINEDEBUG=-all
  wineserver -p
  "$BUILD/wine-run" cmd /c exit
}
