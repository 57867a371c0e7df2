// SPDX-License-Identifier: MIT
// An animated PNG of the glow, with our own chunks: the glow's 256 colours (or 256
// greys) are the palette, so every pixel is its intensity, exactly. The first frame is
// the PNG's own picture (fcTL, IDAT), so a viewer without animation shows it; each
// frame after it is only the rectangle that changed (fcTL, fdAT), laid over the one
// before. Every frame takes exactly two sequence numbers after the first, so frames
// can be encoded on many threads at once and their bytes put one after another.
#pragma once

#include "PngWriter.h"

#include "glow/flex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ApngWriter {
public:
    // For `frames` frames of w × h, played `plays` times (0: for ever); grey when
    // `palette` is null.
    ApngWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette, std::int64_t frames,
               std::uint32_t plays);

    bool Ready() const { return Png.Ready(); }
    // The file's start: signature, IHDR, PLTE if indexed, and acTL.
    bool Head(std::vector<std::uint8_t>& out) const;
    // Frame `number` (0 for the first, whose box is the whole picture): `rows` are
    // `box`'s intensities, each row behind a byte for its filter (PngWriter's layout),
    // shown `delay` thousandths of a second. False when out of memory.
    bool Frame(std::int64_t number, const Box& box, std::span<const std::uint8_t> rows, std::uint16_t delay,
               std::vector<std::uint8_t>& out);
    // The bytes that end the file: IEND.
    static std::span<const std::uint8_t> Trailer();

private:
    std::int32_t Width, Height;
    std::int64_t Frames;
    std::uint32_t Plays;
    PngWriter Png;
};
