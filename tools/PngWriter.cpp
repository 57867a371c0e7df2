// SPDX-License-Identifier: MIT
#include "PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cassert>
#include <cstring>
#include <new>

namespace {

// Most significant byte first, the order PNG wants whatever the machine's own: 640 goes out as 00
// 00 02 80.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                   std::uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk whose type and data already stand at out[start …]: its length before them,
// its CRC after.
void CloseChunk(std::vector<std::uint8_t>& out, std::size_t start)
{
    // The length counts the data alone, so the four type bytes are taken off, and it must be read
    // before the CRC is appended. An IEND chunk gives 0, a full palette 768.
    const std::size_t length = out.size() - start - 4;
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
    Put32(out, crc);
    const std::uint8_t bytes[4] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
                                   std::uint8_t(length)};
    // The buffer's address is asked for again, since appending the CRC may have moved it.
    std::memcpy(out.data() + start - 4, bytes, 4);
}

// Gives an offset and not a pointer, as the vector may move while the chunk's data is appended;
// CloseChunk takes that offset.
std::size_t OpenChunk(std::vector<std::uint8_t>& out, const char* type)
{
    out.insert(out.end(), 4, 0); // the length, once known
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    return start;
}

} // namespace

// One zlib stream, set up once and reset for every frame.
struct PngWriter::ZlibStream {
    z_stream Stream{};
    bool Open = false;
    ZlibStream() { Open = deflateInit2(&Stream, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE) == Z_OK; }
    ~ZlibStream()
    {
        if (Open)
            deflateEnd(&Stream);
    }
};

// Everything before the image data is the same for every frame, so it is built once here and
// Encode only copies it. Without a palette the picture is grey and has no PLTE chunk.
PngWriter::PngWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette,
                     Deflater deflater, int level, Filter filter)
    : Width(w), Height(h), RowFilter(filter)
{
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Head.assign(Signature, Signature + 8);
    std::size_t chunk = OpenChunk(Head, "IHDR");
    Put32(Head, std::uint32_t(w));
    Put32(Head, std::uint32_t(h));
    // 8 bits, indexed (3) or grey (0), deflate, adaptive filtering, not interlaced.
    Head.insert(Head.end(), {8, std::uint8_t(palette ? 3 : 0), 0, 0, 0});
    CloseChunk(Head, chunk);
    if (palette) {
        chunk = OpenChunk(Head, "PLTE");
        for (const PaletteEntry& c : *palette)
            Head.insert(Head.end(), {c.Red, c.Green, c.Blue});
        CloseChunk(Head, chunk);
    }
    if (deflater == Deflater::Libdeflate) {
        Compressor = libdeflate_alloc_compressor(level);
    } else {
        // A failed allocation or set-up leaves Zlib null. Encode turns to Zlib whenever Compressor
        // is null, so one of the two must exist before it is called.
        try {
            Zlib = std::make_unique<ZlibStream>();
        } catch (const std::bad_alloc&) {
        }
        if (Zlib && !Zlib->Open)
            Zlib.reset();
    }
}

PngWriter::~PngWriter()
{
    libdeflate_free_compressor(Compressor);
}

// Each row is a filter byte followed by Width pixels. The filter byte need not be set by the
// caller: None writes it into `rows` itself, while Sub leaves `rows` alone and fills Filtered.
// After false, `png` holds nothing usable.
bool PngWriter::Encode(std::span<std::uint8_t> rows, std::vector<std::uint8_t>& png)
{
    assert(rows.size() == RowBytes());
    const std::size_t stride = 1 + std::size_t(Width);
    std::span<const std::uint8_t> stream = rows;
    if (RowFilter == Filter::Sub) {
        // Into a buffer of its own, so that the loop runs on whole vectors.
        try {
            Filtered.resize(rows.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::int32_t y = 0; y < Height; ++y) {
            const std::uint8_t* from = rows.data() + std::size_t(y) * stride + 1;
            std::uint8_t* to = Filtered.data() + std::size_t(y) * stride;
            to[0] = std::uint8_t(Filter::Sub);
            // The first pixel has no left neighbour and stands as it is; the others become
            // differences modulo 256. Pixels 5 5 7 3 turn into 5 0 2 252.
            to[1] = from[0];
            for (std::size_t x = 1; x < stride - 1; ++x)
                to[x + 1] = std::uint8_t(from[x] - from[x - 1]);
        }
        stream = Filtered;
    } else {
        for (std::int32_t y = 0; y < Height; ++y)
            rows[std::size_t(y) * stride] = std::uint8_t(Filter::None);
    }
    const std::size_t bound = Compressor ? libdeflate_zlib_compress_bound(Compressor, stream.size())
                                         : deflateBound(&Zlib->Stream, uLong(stream.size()));
    try {
        // Room for the worst case: 8 bytes of IDAT length and type, the data, 4 of CRC and 12 for
        // the whole IEND chunk. The appends further down therefore stay within the capacity and
        // cannot throw outside this try.
        png.resize(Head.size() + 8 + bound + 4 + 12);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(png.data(), Head.data(), Head.size());
    std::uint8_t* idat = png.data() + Head.size();
    std::memcpy(idat + 4, "IDAT", 4);
    std::size_t packed = 0;
    if (Compressor) {
        packed = libdeflate_zlib_compress(Compressor, stream.data(), stream.size(), idat + 8, bound);
    } else {
        z_stream& z = Zlib->Stream;
        // Starts a new stream but keeps the memory and settings of the first set-up.
        deflateReset(&z);
        z.next_in = const_cast<Bytef*>(stream.data()); // only read
        z.avail_in = uInt(stream.size());
        z.next_out = idat + 8;
        z.avail_out = uInt(bound);
        // All input and enough output room are given at once, so one call should finish; any other
        // result leaves `packed` at 0, which is also how libdeflate reports failure.
        if (deflate(&z, Z_FINISH) == Z_STREAM_END)
            packed = z.total_out;
    }
    if (packed == 0 || packed > 0x7fffffff) // one IDAT holds at most 2^31 - 1 bytes
        return false;
    // Cut to the real size first, because CloseChunk takes the end of the vector as the end of the
    // chunk's data.
    png.resize(Head.size() + 8 + packed);
    CloseChunk(png, Head.size() + 4);
    const std::size_t end = OpenChunk(png, "IEND");
    CloseChunk(png, end);
    return true;
}
