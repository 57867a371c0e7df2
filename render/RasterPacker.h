// SPDX-License-Identifier: MIT
// A finished frame of the glow as the bytes of one output format, rows top-down:
// raw pixels, a PAM picture, or a PNG indexed by the intensities themselves (the glow
// has exactly 256 colours, its palette). One set of buffers serves every frame. The
// render tool packs raw and PAM frames with it; its PNGs are PngWriter's, on many
// threads, and this gives the same bytes on one.
#pragma once

#include "RenderOptions.h"

#include "PngWriter.h"

#include "glow/flex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class RasterPacker {
public:
    // For the frames of `glow` (its size and palette) in `format`; the intensity field
    // as grey instead of the colours when `intensity`.
    RasterPacker(RenderFormat format, bool intensity, const FLClass& glow);

    // False when the buffers cannot be had.
    bool Ready() const { return Raster != nullptr || (Png && Png->Ready()); }
    // The frame the glow holds now, valid until the next call; empty, with Error()
    // set, when it cannot be encoded. Outside `changed` the glow's picture is as it was
    // at the last call (FLClass::TakeChanged gives that part); the first call takes all.
    std::span<const std::uint8_t> Encode(const FLClass& glow, const Box& changed);
    const std::string& Error() const { return Message; }

private:
    void PackRaster(const FLClass& glow, const Box& box);
    std::span<const std::uint8_t> EncodePng(const FLClass& glow);

    RenderFormat Format;
    bool Grey;
    std::int32_t Width, Height;
    // Raw and PAM: the header, if any, then the pixels.
    std::unique_ptr<std::uint8_t[]> Raster;
    std::size_t HeaderBytes = 0, RasterBytes = 0;
    bool Packed = false;                   // whether the raster holds a frame, to be brought up to date
    std::array<std::uint32_t, 256> Rgba{}; // PAM's colour of each intensity: R, G, B, 255
    // PNG: the intensities behind their filter bytes, and the file.
    std::optional<PngWriter> Png;
    std::vector<std::uint8_t> Rows, Encoded;
    std::string Message;
};
