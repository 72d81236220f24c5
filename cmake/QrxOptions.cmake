# Compiler settings shared by every target of ours.

option(QRX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (native build)" OFF)

# Warnings are errors in our own code; third-party code (GoogleTest) keeps its own flags.
function(qrx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor)
endfunction()

# qrx_dll_exports(TARGET DEF-FILE): the DLL's exports from its module-definition file. The
# linker gets the file by its path from the build folder, where the link runs: CMake writes a
# .def source's absolute path into the command escaped once too often when a folder's name
# holds a "$", and the shell then expands what follows it.
function(qrx_dll_exports target def)
  target_sources(${target} PRIVATE ${def})
  set_source_files_properties(${def} PROPERTIES HEADER_FILE_ONLY ON)
  file(RELATIVE_PATH from_build ${CMAKE_BINARY_DIR} ${def})
  target_link_options(${target} PRIVATE ${from_build})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
endfunction()

if(QRX_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "QRX_SANITIZE is for the native build")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Texts in the sources are UTF-8, and so are the program's strings: they go to the system
  # through the wide (W) functions, converted at the call.
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0600 NOMINMAX STRICT)
  # libgcc, libstdc++ and winpthread go into the executables so they start on a stock Windows.
  add_link_options(-static)

  # Cross-built tests run under Wine in the build's private prefix.
  set(QRX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Private Wine prefix of this build")
  # A 64-bit build runs under Wine's 64-bit loader, called by its path: /usr/bin/wine picks the
  # 32-bit loader whenever the 32-bit part of Wine is installed.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QRX_WINEARCH win64)
    set(QRX_WINE_LOADER /usr/lib/wine/wine64)
  else()
    set(QRX_WINEARCH win32)
    set(QRX_WINE_LOADER wine)
  endif()
  include(QrxWineRun)
  qrx_configure_wine_run(${CMAKE_BINARY_DIR}/wine-run "${QRX_WINEPREFIX}" ${QRX_WINEARCH} ${QRX_WINE_LOADER})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
