# The build's wine-run script, which runs a Windows program under Wine in the build's own prefix.

# qrx_shell_word(OUT VALUE): VALUE as one word of the shell, quoted ('it'\''s' for it's): the
# build may live in a folder of any name.
function(qrx_shell_word out value)
  string(REPLACE "'" "'\\''" quoted "${value}")
  set(${out} "'${quoted}'" PARENT_SCOPE)
endfunction()

# qrx_configure_wine_run(OUTPUT PREFIX ARCH LOADER): writes the script from scripts/wine-run.in.
function(qrx_configure_wine_run output prefix arch loader)
  qrx_shell_word(QRX_WINEPREFIX_SHELL_WORD "${prefix}")
  qrx_shell_word(QRX_WINEARCH_SHELL_WORD "${arch}")
  qrx_shell_word(QRX_WINE_LOADER_SHELL_WORD "${loader}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/wine-run.in ${output}
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE @ONLY)
endfunction()
