// SPDX-License-Identifier: MIT
// Stands in for the few Windows graphics calls a raster buffer needs: a memory
// device context holding a device-independent bitmap (rows bottom-up, 3 or 4 bytes
// a pixel, blue first), and a plain copy of a block of it into another device.
// A destination is anything that can receive a block of pixels at a position; the
// window program backs one with its client area, tests with a memory surface.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace platform {

// The 40-byte bitmap header, laid out as the platform's.
struct BitmapInfoHeader {
    std::uint32_t Size;
    std::int32_t Width;
    std::int32_t Height; // positive: rows are stored bottom-up
    std::uint16_t Planes;
    std::uint16_t BitCount;
    std::uint32_t Compression;
    std::uint32_t SizeImage;
    std::int32_t XPelsPerMeter;
    std::int32_t YPelsPerMeter;
    std::uint32_t ClrUsed;
    std::uint32_t ClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
    std::uint8_t Blue, Green, Red, Reserved;
};

struct BitmapInfo {
    BitmapInfoHeader Header;
    RgbQuad Colors[1];
};

inline constexpr std::uint32_t BI_RGB = 0;

// A block of stored pixels as a destination receives it, addressed top-down.
struct PixelBlock {
    const std::uint8_t* Top; // first byte of the block's top row
    std::ptrdiff_t Pitch;    // bytes from a row to the one below it on screen
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BytesPerPixel;

    const std::uint8_t* Row(std::int32_t y) const
    {
        assert(y >= 0 && y < Height); // a row of the block
        return Top + y * Pitch;
    }
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;
    // Takes a copy of `block` with its top-left corner at (x, y) of this device.
    virtual void Receive(std::int32_t x, std::int32_t y, const PixelBlock& block) = 0;
};

class Bitmap;
using HDC = DeviceContext*;
using HBITMAP = Bitmap*;

// A memory device context; `reference` is ignored (every device here is alike).
HDC CreateCompatibleDC(HDC reference);
// A bitmap as `info` describes it, storage cleared; nullptr when the header is not
// one of 24 or 32 bits, not bottom-up, or its storage cannot be had.
HBITMAP CreateDIBSection(HDC dc, const BitmapInfo& info, std::uint8_t** bits);
// Selects `bitmap` into a memory context; returns the one selected before.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
void DeleteDC(HDC dc);
void DeleteObject(HBITMAP bitmap);
// Plain copy of the w × h block at (sx, sy) of `src`'s bitmap to (x, y) of `dest`;
// the block is clipped to the source bitmap. Null contexts are ignored.
void BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src, std::int32_t sx,
            std::int32_t sy);

} // namespace platform
