// SPDX-License-Identifier: MIT
#include "PngWriter.h"

#include "PngChunks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

using namespace pngchunk;

// One zlib stream, set up once and reset for every frame.
struct PngWriter::ZlibStream {
    z_stream Stream{};
    bool Open = false;
    ZlibStream() { Open = deflateInit2(&Stream, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_RLE) == Z_OK; } // raw deflate
    ~ZlibStream()
    {
        if (Open)
            deflateEnd(&Stream);
    }
};

PngWriter::PngWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette, Deflater deflater,
                     int level, Filter filter)
    : Width(w),
      Height(h),
      RowFilter(filter)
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

namespace {

// Deflate's bit stream: least significant bit first, Huffman codes from their top bit.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : Out(out) {}

    void Put(std::uint32_t value, int count)
    {
        Buffer |= std::uint64_t(value) << Count;
        Count += count;
        for (; Count >= 8; Count -= 8, Buffer >>= 8)
            Out.push_back(std::uint8_t(Buffer));
    }
    void Code(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Put(reversed, length);
    }
    void Align()
    {
        if (Count > 0)
            Put(0, 8 - Count);
    }

private:
    std::vector<std::uint8_t>& Out;
    std::uint64_t Buffer = 0;
    int Count = 0;
};

// A symbol of deflate's fixed literal and length code.
void Fixed(BitWriter& bits, int symbol)
{
    if (symbol < 144)
        bits.Code(std::uint32_t(0x30 + symbol), 8);
    else if (symbol < 256)
        bits.Code(std::uint32_t(0x190 + symbol - 144), 9);
    else if (symbol < 280)
        bits.Code(std::uint32_t(symbol - 256), 7);
    else
        bits.Code(std::uint32_t(0xc0 + symbol - 280), 8);
}

// `n` zero bytes as one block of the fixed code: a literal 0, then copies of the byte
// before (distance 1) of at most 258 each. On a dark field this is nearly all of a
// frame, and far quicker than having a compressor find it.
void ZeroBlock(BitWriter& bits, std::size_t n, bool final)
{
    static constexpr unsigned Base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int Extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    bits.Put(final ? 1 : 0, 1);
    bits.Put(1, 2); // the fixed code
    if (n > 0) {
        Fixed(bits, 0);
        --n;
    }
    while (n >= 3) {
        const unsigned length = unsigned(std::min<std::size_t>(n, 258));
        int i = 28;
        while (Base[i] > length)
            --i;
        Fixed(bits, 257 + i);
        bits.Put(length - Base[i], Extra[i]);
        bits.Code(0, 5); // distance 1
        n -= length;
    }
    for (; n > 0; --n)
        Fixed(bits, 0);
    Fixed(bits, 256); // the block's end
}

} // namespace

std::span<const std::uint8_t> PngWriter::Compress(std::span<const std::uint8_t> rows, std::int32_t w, std::int32_t h)
{
    assert(w >= 1 && h >= 1 && rows.size() == std::size_t(h) * (1 + std::size_t(w)));
    const std::size_t stride = 1 + std::size_t(w);
    const auto dark = [&](std::int32_t y) {
        const std::uint8_t* row = rows.data() + std::size_t(y) * stride + 1;
        std::uint8_t any = 0; // no early exit: the loop runs on whole vectors
        for (std::int32_t x = 0; x < w; ++x)
            any |= row[x];
        return any == 0;
    };
    // Rows wholly dark above and below the light are zero bytes, filter byte and all.
    std::int32_t top = 0, bottom = h;
    if (Zlib) {
        while (top < h && dark(top))
            ++top;
        while (bottom > top && dark(bottom - 1))
            --bottom;
    }
    // Only the rows of the light are filtered: the dark ones are runs of zeros.
    const std::size_t above = std::size_t(top) * stride, light = std::size_t(bottom - top) * stride,
                      below = rows.size() - above - light;
    try {
        if (Filtered.size() < light)
            Filtered.resize(light);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::uint8_t* from = rows.data() + std::size_t(y) * stride + 1;
        std::uint8_t* to = Filtered.data() + std::size_t(y - top) * stride;
        to[0] = std::uint8_t(RowFilter);
        if (RowFilter == Filter::None) {
            std::memcpy(to + 1, from, std::size_t(w));
            continue;
        }
        to[1] = from[0];
        for (std::size_t x = 1; x < stride - 1; ++x) // on whole vectors
            to[x + 1] = std::uint8_t(from[x] - from[x - 1]);
    }

    std::size_t packed = 0; // the bytes of Stream in use; it only grows, unfilled
    try {
        const auto room = [&](std::size_t bytes) {
            if (Stream.size() < packed + bytes)
                Stream.resize(packed + bytes);
        };
        if (Compressor) {
            room(libdeflate_zlib_compress_bound(Compressor, light));
            packed = libdeflate_zlib_compress(Compressor, Filtered.data(), light, Stream.data(), Stream.size());
            if (packed == 0)
                return {};
        } else {
            // zlib's header (deflate, 32 kB window, fastest), the dark rows above, the
            // rows of the light by zlib, the dark rows below, the checksum.
            room(2 + 16);
            Stream[packed++] = 0x78;
            Stream[packed++] = 0x01;
            std::vector<std::uint8_t> bytes; // the fixed-code blocks, a few kB
            if (light == 0) {
                BitWriter bits(bytes);
                ZeroBlock(bits, rows.size(), true);
                bits.Align();
            } else {
                if (above > 0) {
                    BitWriter bits(bytes);
                    ZeroBlock(bits, above, false);
                    bits.Put(0, 3); // an empty stored block, which ends on a byte
                    bits.Align();
                    bits.Put(0, 16);
                    bits.Put(0xffff, 16);
                }
                room(bytes.size());
                if (!bytes.empty())
                    std::memcpy(Stream.data() + packed, bytes.data(), bytes.size());
                packed += bytes.size();
                bytes.clear();
                z_stream& z = Zlib->Stream;
                deflateReset(&z);
                room(deflateBound(&z, uLong(light)) + 64);
                z.next_in = Filtered.data();
                z.avail_in = uInt(light);
                z.next_out = Stream.data() + packed;
                z.avail_out = uInt(Stream.size() - packed);
                // A sync flush ends zlib's part on a byte, not as the stream's last block.
                if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0 || z.avail_out == 0)
                    return {};
                packed = Stream.size() - z.avail_out;
                BitWriter bits(bytes);
                ZeroBlock(bits, below, true);
                bits.Align();
            }
            room(bytes.size() + 4);
            std::memcpy(Stream.data() + packed, bytes.data(), bytes.size()); // never empty: a block ends it
            packed += bytes.size();
            // Adler-32 of the rows: over the light, and past a run of n zeros, whose
            // bytes add nothing to its first sum and n times that to its second.
            const auto zeros = [](std::uint32_t adler, std::size_t n) {
                const std::uint64_t a = adler & 0xffff, b = adler >> 16;
                return std::uint32_t((b + std::uint64_t(n % 65521) * a) % 65521 << 16 | a);
            };
            std::uint32_t adler = zeros(1, above);
            if (light > 0) // with no buffer, libdeflate starts a checksum afresh
                adler = libdeflate_adler32(adler, Filtered.data(), light);
            adler = zeros(adler, below);
            const std::uint8_t check[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                                           std::uint8_t(adler >> 8), std::uint8_t(adler)};
            std::memcpy(Stream.data() + packed, check, 4);
            packed += 4;
        }
        if (packed > 0x7fffffff) // one IDAT or fdAT holds at most 2^31 - 1 bytes
            return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    return {Stream.data(), packed};
}

bool PngWriter::Encode(std::span<const std::uint8_t> rows, std::vector<std::uint8_t>& png)
{
    assert(rows.size() == RowBytes());
    const std::span<const std::uint8_t> stream = Compress(rows, Width, Height);
    if (stream.empty())
        return false;
    const std::size_t packed = stream.size();
    try {
        png.resize(Head.size() + 8 + packed + 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(png.data(), Head.data(), Head.size());
    std::uint8_t* idat = png.data() + Head.size();
    constexpr std::uint8_t Idat[4] = {'I', 'D', 'A', 'T'};
    std::memcpy(idat + 4, Idat, sizeof Idat);
    std::memcpy(idat + 8, stream.data(), packed);
    png.resize(Head.size() + 8 + packed);
    CloseChunk(png, Head.size() + 4);
    const std::size_t end = OpenChunk(png, "IEND");
    CloseChunk(png, end);
    return true;
}
