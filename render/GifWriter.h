// SPDX-License-Identifier: MIT
// An animated GIF of the glow, made with giflib: the glow's 256 colours (or 256 greys)
// are the global colour table, so every pixel is its intensity, exactly, and each
// frame after the first is only the rectangle that changed, laid over the one before.
// The head and each frame are encoded apart, so that frames can be encoded on many
// threads at once and their bytes put one after another.
#pragma once

#include "glow/flex.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ColorMapObject;

class GifWriter {
public:
    // GIF stores a side in 16 bits.
    static constexpr std::int32_t SideMax = 65535;
    // The byte that ends the file.
    static constexpr std::uint8_t Trailer = 0x3b;

    // For w × h frames; grey when `palette` is null.
    GifWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    bool Ready() const { return Colours != nullptr; }
    // The file's start: signature, screen, colour table, and the loop count, 0 for
    // ever.
    bool Head(int loops, std::vector<std::uint8_t>& out);
    // One frame: `pixels` are `box`'s intensities, its rows one after another, shown
    // `delay` hundredths of a second and left in place under the next one.
    bool Frame(const Box& box, std::span<const std::uint8_t> pixels, int delay, std::vector<std::uint8_t>& out);
    // giflib's reason for the last failure.
    const std::string& Error() const { return Message; }

private:
    struct Sink;
    bool Fail(int code);

    std::int32_t Width, Height;
    ColorMapObject* Colours = nullptr;
    std::string Message;
};
