// SPDX-License-Identifier: MIT
// The run-time library's random number generator: one 32-bit linear congruential
// seed shared by the whole program, so a run is reproduced by setting RandSeed.
#pragma once

#include <cassert>
#include <cstdint>

namespace platform {

// The generator's state; 0 when the program starts.
inline std::uint32_t RandSeed = 0;

// Steps the seed and returns a value in 0 … n − 1: the upper half of seed × n.
inline std::int32_t Random(std::int32_t n)
{
    assert(n > 0); // 0 ≤ result < n has no result otherwise
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(RandSeed) * static_cast<std::uint32_t>(n)) >> 32);
}

// Seeds from the time of day in UTC: milliseconds since midnight.
void Randomize();

} // namespace platform
