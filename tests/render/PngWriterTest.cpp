// SPDX-License-Identifier: MIT
// The render tool's PNG writer on pictures made for it: dark rows above, below and
// between the light in runs of every length deflate's fixed code splits differently,
// wholly dark pictures and ones with no dark row, indexed and grey; each file read back
// by Qt's PNG reader (libpng) must hold exactly the picture's indices, and its chunks
// and zlib stream must be whole and exact by zlib itself, which forgives nothing (a
// reader may fill a short stream with zeros, which a dark picture would hide).
#include "PngWriter.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Row y of a w-wide picture: dark outside rows [lit, lit + rows), and there a ramp
// of every index with a dark stretch, so the filter and the runs both matter.
std::vector<std::uint8_t> Picture(std::int32_t w, std::int32_t h, std::int32_t lit, std::int32_t rows)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h), 0);
    for (std::int32_t y = lit; y < lit + rows && y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                x % 7 == 3 ? 0 : std::uint8_t((x * 5 + y * 3 + 1) & 0xff);
    return pixels;
}

std::array<PaletteEntry, 256> Palette()
{
    std::array<PaletteEntry, 256> palette{};
    for (std::size_t n = 0; n < palette.size(); ++n)
        palette[n] = {.Blue = std::uint8_t(n), .Green = std::uint8_t(255 - n), .Red = std::uint8_t(n * 7)};
    return palette;
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8
           | bytes[at + 3];
}

// The rows of a PNG as its zlib stream holds them, each CRC checked and the stream
// inflated to its exact end; a complaint instead when anything is off.
std::string Inflated(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& rows, std::size_t expected)
{
    std::vector<std::uint8_t> stream;
    bool ended = false;
    for (std::size_t at = 8; at < png.size() && !ended;) {
        if (at + 12 > png.size())
            return "a chunk runs past the end";
        const std::uint32_t length = Get32(png, at);
        if (at + 12 + length > png.size())
            return "a chunk runs past the end";
        const std::string type(png.begin() + std::ptrdiff_t(at) + 4, png.begin() + std::ptrdiff_t(at) + 8);
        if (crc32(0, png.data() + at + 4, length + 4) != Get32(png, at + 8 + length))
            return "the CRC of " + type + " is wrong";
        if (type == "IDAT")
            stream.insert(stream.end(), png.begin() + std::ptrdiff_t(at) + 8,
                          png.begin() + std::ptrdiff_t(at + 8 + length));
        ended = type == "IEND";
        at += 12 + length;
        if (ended && at != png.size())
            return "bytes after IEND";
    }
    if (!ended)
        return "no IEND";
    rows.assign(expected + 1, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return "no inflate";
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    z.next_out = rows.data();
    z.avail_out = uInt(rows.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t out = z.total_out, left = z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        return "zlib: " + std::string(z.msg ? z.msg : "the stream does not end") + " after " + std::to_string(out);
    if (left != 0)
        return "bytes after the zlib stream";
    if (out != expected)
        return "the stream holds " + std::to_string(out) + " bytes, not " + std::to_string(expected);
    rows.resize(out);
    return {};
}

} // namespace

TEST(PngWriter, EveryRunOfDarkRowsReadsBackAsThePicture)
{
    struct Case {
        std::int32_t w, h, lit, rows; // the light's rows: [lit, lit + rows)
    };
    // A dark run is h × (w + 1) bytes: 258 a copy, and 0, 1, 2 or 3 bytes left over.
    const Case cases[] = {
        {4, 1, 0, 1},       {4, 1, 0, 0},        {4, 3, 1, 1},   {64, 48, 0, 48},     {64, 48, 10, 5},
        {64, 48, 0, 5},     {64, 48, 40, 8},     {64, 48, 0, 0}, {257, 1, 0, 0},      {257, 2, 1, 1},
        {258, 1, 0, 0},     {259, 2, 1, 1},      {256, 3, 2, 1}, {1920, 200, 90, 20}, {100, 300, 299, 1},
        {1000, 1000, 0, 0}, {12, 2000, 1000, 3},
    };
    const std::array<PaletteEntry, 256> palette = Palette();
    for (const bool grey : {false, true})
        for (const PngWriter::Filter filter : {PngWriter::Filter::Sub, PngWriter::Filter::None})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " lit " + std::to_string(c.lit) + "+"
                             + std::to_string(c.rows) + (grey ? " grey" : " indexed")
                             + (filter == PngWriter::Filter::Sub ? " sub" : " none"));
                PngWriter writer(c.w, c.h, grey ? nullptr : &palette, PngWriter::DefaultDeflater,
                                 PngWriter::DefaultLevel, filter);
                ASSERT_TRUE(writer.Ready());
                const std::vector<std::uint8_t> pixels = Picture(c.w, c.h, c.lit, c.rows);
                std::vector<std::uint8_t> rows(writer.RowBytes(), 0xee), png;
                for (std::int32_t y = 0; y < c.h; ++y)
                    std::memcpy(rows.data() + PngWriter::RowOffset(c.w, y),
                                pixels.data() + std::size_t(y) * std::size_t(c.w), std::size_t(c.w));
                // Twice: the writer's buffers from one frame must not leak into the next.
                for (int pass = 0; pass < 2; ++pass) {
                    ASSERT_TRUE(writer.Encode(rows, png));
                    std::vector<std::uint8_t> stored;
                    ASSERT_EQ(Inflated(png, stored, writer.RowBytes()), "");
                    for (std::int32_t y = 0; y < c.h; ++y) {
                        const std::uint8_t kind = stored[std::size_t(y) * (std::size_t(c.w) + 1)];
                        // Sub, or None for a dark row, which is all zeros either way.
                        EXPECT_TRUE(kind == std::uint8_t(filter) || kind == 0)
                            << "row " << y << " filter " << int(kind);
                    }
                    QImage image;
                    ASSERT_TRUE(image.loadFromData(
                        QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())), "PNG"));
                    ASSERT_EQ(image.width(), c.w);
                    ASSERT_EQ(image.height(), c.h);
                    EXPECT_EQ(image.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_Indexed8);
                    std::vector<std::uint8_t> read;
                    for (std::int32_t y = 0; y < c.h; ++y)
                        read.insert(read.end(), image.constScanLine(y), image.constScanLine(y) + c.w);
                    EXPECT_TRUE(read == pixels) << "other pixels, pass " << pass;
                    if (!grey) {
                        ASSERT_EQ(image.colorCount(), 256);
                        EXPECT_EQ(image.color(200), qRgb((200 * 7) & 0xff, 55, 200));
                    }
                }
            }
}
