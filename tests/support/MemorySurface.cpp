// SPDX-License-Identifier: MIT
#include "MemorySurface.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Copies pixel blocks into a byte vector, clipped to the surface, so that a caller can read back
// what landed where. Rows lie top-down without padding, so pixel (x, y) starts at byte (y * Width
// + x) * 4, and Receive, Fill and Pixel all rely on that layout. Negative sizes become 0, and the
// pixels start zeroed.
MemorySurface::MemorySurface(std::int32_t width, std::int32_t height)
    : Width(std::max(width, 0)),
      Height(std::max(height, 0)),
      Bytes(std::size_t(Width) * std::size_t(Height) * 4)
{
}

void MemorySurface::Receive(std::int32_t x, std::int32_t y, const PixelBlock& block)
{
    // Counted before clipping, so a block that lands wholly outside still adds one.
    ++Received;
    // 64 bits keep x + block.Width from overflowing. At x = -2, a block 5 wide on a surface 10
    // wide gives left 0 and right 3, and the copy starts at the block's column 2.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + block.Width, Width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + block.Height, Height);
    if (right <= left || bottom <= top)
        return;
    for (std::int64_t sy = top; sy < bottom; ++sy) {
        const std::uint8_t* from = block.Row(static_cast<std::int32_t>(sy - y)) + (left - x) * block.BytesPerPixel;
        std::uint8_t* to = Bytes.data() + (sy * Width + left) * 4;
        if (block.BytesPerPixel == 4) {
            std::memcpy(to, from, std::size_t(right - left) * 4);
            continue;
        }
        for (std::int64_t sx = left; sx < right; ++sx, from += block.BytesPerPixel, to += 4) {
            std::memcpy(to, from, 3);
            to[3] = 255;
        }
    }
}

void MemorySurface::Fill(std::uint32_t pixel)
{
    for (std::size_t i = 0; i < Bytes.size(); i += 4)
        std::memcpy(&Bytes[i], &pixel, 4);
}

// The caller must keep x and y inside the surface; they are not checked here.
std::uint32_t MemorySurface::Pixel(std::int32_t x, std::int32_t y) const
{
    std::uint32_t pixel;
    std::memcpy(&pixel, Row(y) + std::size_t(x) * 4, 4);
    return pixel;
}

} // namespace platform
