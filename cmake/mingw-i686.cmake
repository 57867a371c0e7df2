# SPDX-License-Identifier: MIT
# 32-bit Windows (i686-w64-mingw32); see mingw-w64.cmake.
set(NIVRA_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
