// SPDX-License-Identifier: MIT
// A PNG chunk is its data's length, its type, the data, and a CRC of type and data.
// These build one at the end of a byte buffer: open it, append the data, close it.
#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pngchunk {

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                   std::uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.insert(out.end(), {std::uint8_t(value >> 8), std::uint8_t(value)});
}

// Starts a chunk of `type`: the place of its type, which CloseChunk needs.
inline std::size_t OpenChunk(std::vector<std::uint8_t>& out, const char* type)
{
    out.insert(out.end(), 4, 0); // the length, once known
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    return start;
}

// A chunk whose type and data already stand at out[start …]: its length before them,
// its CRC after.
inline void CloseChunk(std::vector<std::uint8_t>& out, std::size_t start)
{
    const std::size_t length = out.size() - start - 4;
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
    Put32(out, crc);
    const std::uint8_t bytes[4] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
                                   std::uint8_t(length)};
    std::memcpy(out.data() + start - 4, bytes, 4);
}

} // namespace pngchunk
