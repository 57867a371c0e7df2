# SPDX-License-Identifier: MIT
# Cross-compiling for Windows with Debian's MinGW-w64 (g++-mingw-w64-i686 and
# g++-mingw-w64-x86-64). Included by mingw-i686.cmake and mingw-x86_64.cmake, which
# name the target in NIVRA_MINGW_TARGET.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${NIVRA_MINGW_TARGET})

# The posix thread model: GoogleTest needs std::mutex, which GCC 12 has only there.
# Its winpthreads library is linked in statically like the rest.
set(CMAKE_C_COMPILER ${NIVRA_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIVRA_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${NIVRA_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NIVRA_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C and C++ run-times are linked in, so nothing but the
# system's own DLLs is needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs built here run under Wine (tests, and GoogleTest's listing of
# them), quietly, in a prefix of their own that never asks to install Mono or Gecko.
find_program(NIVRA_WINE wine)
set(NIVRA_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "The Wine prefix Windows programs run in")
if(NIVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${NIVRA_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${NIVRA_WINE})
endif()
