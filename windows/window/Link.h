// SPDX-License-Identifier: MIT
// The link to the maker's web page, a control of its own: underlined text with the
// hand cursor; a tab stop that shows the focus with the system's focus rectangle. It
// is followed on Enter or Space (a held key once), on BM_CLICK as a button is, and on
// a click: a press inside it, then the release inside it, the mouse captured between.
// Following it tells the parent as a static control tells a click: WM_COMMAND with
// STN_CLICKED.
#pragma once

#include "Win32.h"

inline constexpr wchar_t LinkClass[] = L"TLink";

// Registers the link's window class; false when Windows refuses.
bool RegisterLinkClass(HINSTANCE instance);
