// SPDX-License-Identifier: MIT
#include "ApngWriter.h"

#include "PngChunks.h"

#include <cassert>
#include <new>

using namespace pngchunk;

ApngWriter::ApngWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette,
                       std::int64_t frames, std::uint32_t plays)
    : Width(w),
      Height(h),
      Frames(frames),
      Plays(plays),
      Png(w, h, palette)
{
}

bool ApngWriter::Head(std::vector<std::uint8_t>& out) const
{
    // PNG limits its four-byte integers to 2³¹ − 1, and an animation needs at least one frame.
    assert(Frames >= 1 && Frames <= 0x7fffffff);
    try {
        const std::span<const std::uint8_t> start = Png.Start();
        out.assign(start.begin(), start.end());
        // The acTL chunk must stand before the first IDAT for a reader to see an animation. A play
        // count of 0 means endless repetition.
        const std::size_t chunk = OpenChunk(out, "acTL");
        Put32(out, std::uint32_t(Frames));
        Put32(out, Plays);
        CloseChunk(out, chunk);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ApngWriter::Frame(std::int64_t number, const Box& box, std::span<const std::uint8_t> rows, std::uint16_t delay,
                       std::vector<std::uint8_t>& out)
{
    assert(!box.Empty() && box.Left >= 0 && box.Top >= 0 && box.Right <= Width && box.Bottom <= Height);
    // The first frame is stored as IDAT, the picture a reader without animation support shows, so
    // it must cover the whole image.
    assert(number > 0 || (box.Width() == Width && box.Height() == Height));
    const std::span<const std::uint8_t> stream = Png.Compress(rows, box.Width(), box.Height());
    if (stream.empty())
        return false;
    // The first frame takes sequence number 0 (its IDAT has none); frame n > 0 takes
    // 2n − 1 for its fcTL and 2n for its fdAT.
    const std::uint32_t sequence = number == 0 ? 0 : std::uint32_t(2 * number - 1);
    try {
        out.clear();
        // The fcTL chunk takes 38 bytes, 26 of data and 12 of length, type and checksum; the data
        // chunk adds another 12, and 4 for the sequence number of an fdAT.
        out.reserve(38 + 12 + 4 + stream.size());
        std::size_t chunk = OpenChunk(out, "fcTL");
        Put32(out, sequence);
        Put32(out, std::uint32_t(box.Width()));
        Put32(out, std::uint32_t(box.Height()));
        Put32(out, std::uint32_t(box.Left));
        Put32(out, std::uint32_t(box.Top));
        Put16(out, delay);
        Put16(out, 1000); // the delay's denominator: thousandths
        // Left in place under the next frame (APNG_DISPOSE_OP_NONE), and its box
        // replaces what was there (APNG_BLEND_OP_SOURCE): no colour is transparent.
        out.insert(out.end(), {0, 0});
        CloseChunk(out, chunk);
        chunk = OpenChunk(out, number == 0 ? "IDAT" : "fdAT");
        if (number > 0)
            Put32(out, sequence + 1);
        out.insert(out.end(), stream.begin(), stream.end());
        CloseChunk(out, chunk);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::span<const std::uint8_t> ApngWriter::Trailer()
{
    // IEND carries no data, so its bytes are the same in every PNG. Being static, they outlive the
    // span returned.
    static constexpr std::uint8_t End[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    return End;
}
