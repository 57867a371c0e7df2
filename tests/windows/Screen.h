// SPDX-License-Identifier: MIT
// What a Windows test reads from the screen and how it waits: pictures of a window's
// client area as the display holds them, and conditions polled within a bound.
#pragma once

#include "Win32.h"

#include <cstdint>
#include <functional>
#include <vector>

// Pixels of a screen rectangle, top-down, each 0x00RRGGBB.
struct Shot {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

// The w × h block at (x, y) of `window`'s client area as the screen shows it.
Shot Capture(HWND window, int x, int y, int w, int h);
// The same, from the window's own device context.
Shot CaptureWindowDC(HWND window, int x, int y, int w, int h);

// A system colour as 0x00RRGGBB.
std::uint32_t SystemColour(int index);

// Polls `condition` until it holds or `milliseconds` have passed; says which.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000);
