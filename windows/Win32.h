// SPDX-License-Identifier: MIT
// Windows' own header, for the front end. The core's platform layer comes first:
// Windows defines BI_RGB as a macro, which would rewrite the layer's constant of that
// name wherever the layer's header were read after it.
#pragma once

#include "platform/Gdi.h"

#include <windows.h>

// The application's title, of the window and of the saver.
inline constexpr wchar_t ApplicationTitle[] = L"Velmo nivra";
