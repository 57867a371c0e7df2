// SPDX-License-Identifier: MIT
#include "ClientDC.h"

void ClientDC::Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block)
{
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{block.Width} * 4;
    if (block.BytesPerPixel != 4 || block.Width <= 0 || block.Height <= 0
        || (block.Pitch != rowBytes && block.Pitch != -rowBytes))
        return;
    // The block as a device-independent bitmap over its own bytes: bottom-up when its
    // rows run backwards in memory, as the glow's do, top-down otherwise.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = block.Width;
    info.bmiHeader.biHeight = block.Pitch < 0 ? block.Height : -block.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint8_t* first = block.Pitch < 0 ? block.Row(block.Height - 1) : block.Top;

    HDC dc = GetDC(Window);
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(block.Width), static_cast<DWORD>(block.Height), 0, 0, 0,
                      static_cast<UINT>(block.Height), first, &info, DIB_RGB_COLORS);
    ReleaseDC(Window, dc);
    GdiFlush(); // on screen before the next frame is computed
    ++Received;
}
