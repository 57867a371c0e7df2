// SPDX-License-Identifier: MIT
// A destination device held in memory: a top-down picture of 4-byte pixels
// (blue, green, red, 255) that records what is copied into it. It stands in for a
// window's client area where there is no window.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <vector>

namespace platform {

class MemorySurface final : public DeviceContext {
public:
    MemorySurface(std::int32_t width, std::int32_t height);

    void Receive(std::int32_t x, std::int32_t y, const PixelBlock& block) override;
    // Sets every pixel to `pixel` (a 32-bit value as stored: 0xAARRGGBB on little-endian).
    void Fill(std::uint32_t pixel);

    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const;
    const std::uint8_t* Row(std::int32_t y) const { return Bytes.data() + std::size_t(y) * Width * 4; }

    const std::int32_t Width;
    const std::int32_t Height;
    int Received = 0; // how many blocks arrived

private:
    std::vector<std::uint8_t> Bytes;
};

} // namespace platform
