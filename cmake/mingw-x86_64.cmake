# SPDX-License-Identifier: MIT
# 64-bit Windows (x86_64-w64-mingw32); see mingw-w64.cmake.
set(NIVRA_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
