// SPDX-License-Identifier: MIT
#include "RasterPacker.h"

#include <cstring>
#include <new>

// Turns the glow's current frame into the bytes of one output format. The constructor allocates
// everything the format needs, so Encode, which the caller runs once a frame, only refills those
// buffers. Raw and PAM share one raster, whose header is written here once and whose pixels
// PackRaster updates in place; PNG copies the intensities into Rows and hands them to PngWriter. A
// failed allocation leaves Ready() false, and Encode must not be called then.
RasterPacker::RasterPacker(RenderFormat format, bool intensity, const FLClass& glow)
    : Format(format),
      Grey(intensity),
      Width(glow.Intensity.Width),
      Height(glow.Intensity.Height)
{
    const std::size_t pixels = std::size_t(Width) * std::size_t(Height);
    if (Format == RenderFormat::Png) {
        // The intensities are the picture; the palette turns them into the colours.
        Png.emplace(Width, Height, Grey ? nullptr : &glow.Palette);
        try {
            Rows.resize(Png->RowBytes());
        } catch (const std::bad_alloc&) {
            // Without the writer Ready() turns false, as Raster stays null for PNG too.
            Png.reset();
        }
        return;
    }

    std::string header;
    if (Format == RenderFormat::Pam) {
        header = "P7\nWIDTH " + std::to_string(Width) + "\nHEIGHT " + std::to_string(Height)
                 + (Grey ? "\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"
                         : "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
        // PAM's tuples run R, G, B, A; the colour picture stores B, G, R, 255.
        for (std::size_t n = 0; n < Rgba.size(); ++n) {
            const PaletteEntry& c = glow.Palette[n];
            const std::uint8_t bytes[4] = {c.Red, c.Green, c.Blue, 255};
            // Copied as bytes, so the order in memory is R, G, B, 255 whatever the machine's
            // endianness.
            std::memcpy(&Rgba[n], bytes, 4);
        }
    }
    HeaderBytes = header.size();
    RasterBytes = HeaderBytes + pixels * (Grey ? 1 : 4);
    // The pixels start uninitialised; the first Encode fills them all.
    Raster.reset(new (std::nothrow) std::uint8_t[RasterBytes]);
    if (Raster)
        std::memcpy(Raster.get(), header.data(), HeaderBytes);
}

std::span<const std::uint8_t> RasterPacker::Encode(const FLClass& glow, const Box& changed)
{
    if (Format == RenderFormat::Png)
        return EncodePng(glow);
    // Only what changed is packed again: on a large field that is the light alone.
    PackRaster(glow, Packed ? changed.ClippedTo(Width, Height) : Box{0, 0, Width, Height});
    Packed = true;
    return {Raster.get(), RasterBytes};
}

void RasterPacker::PackRaster(const FLClass& glow, const Box& box)
{
    const std::size_t bytesPerPixel = Grey ? 1 : 4, left = std::size_t(box.Left), w = std::size_t(box.Width());
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        // In colour with Width 252, Left 10 and Top 2 the first byte is HeaderBytes + (2 × 252 +
        // 10) × 4 = HeaderBytes + 2056.
        std::uint8_t* to = Raster.get() + HeaderBytes + (std::size_t(y) * std::size_t(Width) + left) * bytesPerPixel;
        if (Grey) {
            std::memcpy(to, glow.Intensity.Row(y) + left, w);
        } else if (Format == RenderFormat::Raw) {
            std::memcpy(to, glow.ColorBuf.Row(y) + 4 * left, 4 * w);
        } else {
            const std::uint8_t* from = glow.Intensity.Row(y) + left;
            for (std::size_t x = 0; x < w; ++x, to += 4)
                std::memcpy(to, &Rgba[from[x]], 4);
        }
    }
}

std::span<const std::uint8_t> RasterPacker::EncodePng(const FLClass& glow)
{
    // The whole field is copied, whatever changed; RowOffset skips the filter byte before each
    // row.
    for (std::int32_t y = 0; y < Height; ++y)
        std::memcpy(Rows.data() + PngWriter::RowOffset(Width, y), glow.Intensity.Row(y), std::size_t(Width));
    if (!Png->Encode(Rows, Encoded)) {
        Message = "cannot encode a png: out of memory";
        return {};
    }
    return Encoded;
}
