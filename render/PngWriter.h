// SPDX-License-Identifier: MIT
// An 8-bit PNG from rows of bytes: indexed with the glow's 256 colours, or grey. The
// rows sit in the caller's buffer each behind one byte for its filter, as the PNG
// stream holds them, so that a frame is compressed in one call.
#pragma once

#include "glow/flex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct libdeflate_compressor;

class PngWriter {
public:
    // Each row's filter: None keeps the intensities, Sub stores each one's step from
    // its left neighbour, which the glow's smooth field makes small.
    enum class Filter : std::uint8_t { None = 0, Sub = 1 };
    // What compresses the rows: libdeflate at a level (1-12), or zlib's run-length
    // strategy, which only repeats the byte before (level ignored), with the dark rows
    // above and below the light written straight as runs of zeros.
    enum class Deflater : std::uint8_t { Libdeflate, ZlibRle };
    static constexpr Deflater DefaultDeflater = Deflater::ZlibRle;
    static constexpr int DefaultLevel = 1;
    static constexpr Filter DefaultFilter = Filter::Sub;

    // For w × h frames; grey when `palette` is null.
    PngWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette,
              Deflater deflater = DefaultDeflater, int level = DefaultLevel, Filter filter = DefaultFilter);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // False when the compressor or the buffers cannot be had.
    bool Ready() const { return Compressor != nullptr || Zlib != nullptr; }
    // The bytes a frame's rows take: h × (1 + w).
    std::size_t RowBytes() const { return std::size_t(Height) * (1 + std::size_t(Width)); }
    // Where row y's pixels go in a buffer of RowBytes().
    static std::size_t RowOffset(std::int32_t w, std::int32_t y) { return std::size_t(y) * (1 + std::size_t(w)) + 1; }
    // The PNG of the frame in `rows` (RowBytes() of them, filled at RowOffset); the
    // file's bytes go into `png`. False when it cannot be encoded.
    bool Encode(std::span<const std::uint8_t> rows, std::vector<std::uint8_t>& png);
    // The zlib stream of any w × h picture's rows, laid out as Encode's: valid until
    // the next call; empty when it cannot be had. An animation's frames use it for
    // the part of the picture they change.
    std::span<const std::uint8_t> Compress(std::span<const std::uint8_t> rows, std::int32_t w, std::int32_t h);
    // The file's start: signature, IHDR, and PLTE if indexed.
    std::span<const std::uint8_t> Start() const { return Head; }

private:
    std::int32_t Width, Height;
    Filter RowFilter;
    libdeflate_compressor* Compressor = nullptr;
    struct ZlibStream;
    std::unique_ptr<ZlibStream> Zlib;
    std::vector<std::uint8_t> Head;     // signature, IHDR, PLTE if indexed
    std::vector<std::uint8_t> Filtered; // the rows as filtered
    std::vector<std::uint8_t> Stream;   // their zlib stream
};
