// SPDX-License-Identifier: MIT
#include "Screen.h"

#include <cstring>

namespace {

// Copies a rectangle of a device context into a Shot through a 32-bit bitmap; if the bitmap cannot
// be made, the Shot stays empty. Capture passes it the screen's context, so windows lying on top
// are in the picture, while CaptureWindowDC passes the window's own. WaitFor polls for conditions
// such as a picture becoming right.
Shot Copy(HDC source, int x, int y, int w, int h)
{
    Shot shot;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && bitmap) {
        const HGDIOBJ before = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, source, x, y, SRCCOPY);
        // GDI may batch the blit, so it is flushed before the bits are read directly.
        GdiFlush();
        shot.Width = w;
        shot.Height = h;
        shot.Pixels.resize(std::size_t(w) * h);
        std::memcpy(shot.Pixels.data(), bits, shot.Pixels.size() * 4);
        // The top byte of a BI_RGB pixel carries no colour; cleared, pixels compare as plain
        // 0x00RRGGBB.
        for (std::uint32_t& pixel : shot.Pixels)
            pixel &= 0xFFFFFF;
        SelectObject(memory, before);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    return shot;
}

} // namespace

Shot Capture(HWND window, int x, int y, int w, int h)
{
    POINT origin{x, y};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    Shot shot = Copy(screen, origin.x, origin.y, w, h);
    ReleaseDC(nullptr, screen);
    return shot;
}

Shot CaptureWindowDC(HWND window, int x, int y, int w, int h)
{
    HDC dc = GetDC(window);
    Shot shot = Copy(dc, x, y, w, h);
    ReleaseDC(window, dc);
    return shot;
}

std::uint32_t SystemColour(int index)
{
    const COLORREF c = GetSysColor(index);
    // COLORREF keeps red in the low byte: 0x00403020 becomes 0x00203040.
    return std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        if (condition())
            return true;
        // Checked after the condition, so even a bound of 0 tests it once.
        if (GetTickCount64() > end)
            return false;
        Sleep(5);
    }
}
