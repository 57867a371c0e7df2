// SPDX-License-Identifier: MIT
// BMFast: an off-screen picture whose pixel bytes are read and written directly.
// With 3 or 4 bytes a pixel it is device-backed and can be copied to a window in one
// call; with any other count it is a plain memory block. Rows are stored bottom-up.
#pragma once

#include "platform/Gdi.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

class BMFast {
public:
    BMFast() = default;
    ~BMFast() { Done(); }
    BMFast(const BMFast&) = delete;
    BMFast& operator=(const BMFast&) = delete;

    // Allocates and clears W (rounded down to a multiple of 4) × H pixels. Leaves
    // Ready false, and nothing allocated, when the storage cannot be had.
    void Init(std::int32_t W, std::int32_t H, std::int32_t Bpp);
    // Releases the storage; the buffer is then as one never set up.
    void Done();
    // Plain copy of the whole picture to (X, Y) of DestDC; device-backed buffers only.
    void CopyTo(platform::HDC DestDC, std::int32_t X, std::int32_t Y) const;

    // Pixel writes; a pixel outside the picture is skipped.
    void SetPixel8(std::int32_t X, std::int32_t Y, std::int32_t Value);
    // Color is 0x00BBGGRR: stored blue, green, red on colour buffers, low byte otherwise.
    void SetPixel(std::int32_t X, std::int32_t Y, std::int32_t Color);

    // From (X1, Y1) toward (X2, Y2), the end point not plotted.
    void Line(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t Color);
    // Steps First … Last of a line (none when Last < First): the only ones of its
    // n = max(|x2 − x1|, |y2 − y1|) that can land in the picture, so the only ones drawn.
    struct Steps {
        std::int64_t First, Last;
    };
    Steps LineSteps(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const;
    // Pixels X1 … X2 of row Y, clipped to the picture.
    void HLine(std::int32_t X1, std::int32_t X2, std::int32_t Y, std::int32_t Value);
    // Axis-aligned ellipse about (CX, CY): an outline, or filled with spans.
    void Ellipse(std::int32_t CX, std::int32_t CY, std::int32_t RX, std::int32_t RY, std::int32_t Color, bool Filled);

    // Row y on screen (0 is the top), the one mapping of (x, y) to memory: pixel x
    // starts x × BytesPerPixel bytes into it, and the row below starts Pitch() on.
    std::uint8_t* Row(std::int32_t y) { return Bits + RowOffset(y); }
    const std::uint8_t* Row(std::int32_t y) const { return Bits + RowOffset(y); }
    // Bytes from a row to the one below it on screen: negative, rows are stored bottom-up.
    std::ptrdiff_t Pitch() const { return -std::ptrdiff_t{Width} * BytesPerPixel; }
    bool Contains(std::int64_t x, std::int64_t y) const { return y < Height && x < Width && y >= 0 && x >= 0; }

    platform::HDC DC = nullptr;
    platform::BitmapInfo BitmapInfo{};
    platform::BitmapInfoHeader Header{};
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Size = 0;
    std::int32_t BytesPerPixel = 0;
    std::uint8_t* Bits = nullptr;
    platform::HBITMAP Bitmap = nullptr;
    bool Ready = false;

private:
    // Index of pixel (x, y) in storage order; times BytesPerPixel it is the byte offset.
    std::ptrdiff_t PixelIndex(std::int32_t x, std::int32_t y) const
    {
        return (std::ptrdiff_t{Height} - 1 - y) * Width + x;
    }
    std::ptrdiff_t RowOffset(std::int32_t y) const
    {
        assert(y >= 0 && y < Height); // a row of the picture: the buffer is ready and y inside
        return PixelIndex(0, y) * BytesPerPixel;
    }
    bool IsColour() const { return static_cast<std::uint32_t>(BytesPerPixel) - 3u < 2u; }
    void Store(std::uint8_t* pixel, std::int32_t color) const;
    void Plot(std::int64_t x, std::int64_t y, std::int32_t color);
    void Span(std::int64_t x1, std::int64_t x2, std::int64_t y, std::int32_t value);
    void DrawLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int32_t color);

    std::unique_ptr<std::uint8_t[]> Memory; // storage of a plain buffer
};
