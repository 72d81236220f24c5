# Writes a build's wine-run as the build does: cmake -DOUTPUT=... -DPREFIX=... -DLOADER=... -P this
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/../../cmake)
include(QrxWineRun)
qrx_configure_wine_run("${OUTPUT}" "${PREFIX}" win64 "${LOADER}")
