// SPDX-License-Identifier: MIT
// The window's client area as the glow's destination device: a block copied into it
// goes straight onto the screen with GDI, before the glow computes the next frame.
#pragma once

#include "Win32.h"

#include <cstdint>

class ClientDC final : public platform::DeviceContext {
public:
    explicit ClientDC(HWND window) : Window(window) {}

    // Draws a block of 4-byte pixels (blue, green, red, unused) at (x, y) of the
    // client area, in device pixels; other blocks are ignored.
    void Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block) override;

    int Received = 0; // how many blocks arrived

private:
    const HWND Window;
};
