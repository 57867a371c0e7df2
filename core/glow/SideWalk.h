// SPDX-License-Identifier: MIT
// The glow's side walk, internal to glow/: one side of a ring, walked fast.
#pragma once

#include "glow/flex.h"
#include "raster/FastBitmap.h"

#include <cstddef>
#include <cstdint>

namespace glow {

struct Step {
    std::int32_t dx, dy;
};

// Walking directions clockwise on screen, from the right edge of a ring; the
// outward neighbour of a point lies at (dy, −dx).
inline constexpr Step Directions[8] = {
    {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1},
};

// Where a walk stands in the field and the intensity it read last; carried from one
// side to the next within a frame.
struct Cursor {
    std::int32_t x, y;
    std::int32_t r;
};

// Walks `count` points of side `index` (0–7) of a ring from the cursor on `field`,
// drawing from platform::RandSeed, and leaves the cursor `count` points further on.
// `light` holds every nonzero intensity of the field; the walk grows it by what its
// lit points write. Returns whether the walk was quiet: nothing lit came in and no
// point came near the light, so it made only jitter draws and wrote nothing.
bool WalkSide(BMFast& field, std::int32_t index, std::int32_t count, Cursor& cursor, Octagon& light);

// One side of a ring: its direction (0–7), its number of points and the first one.
struct Leg {
    std::int32_t index, count, x, y;
};

// Whether every point of ring step L about the centre (cx, cy), and every pixel such a
// point may write, lies in `light`: then its sides need no cuts and can be walked as
// one run (WalkDeep).
bool RingDeepIn(const Octagon& light, std::int32_t cx, std::int32_t cy, std::int32_t L);

// Walks the sides of such a ring step in order from the intensity `r` read last,
// exactly as WalkSide would one by one, drawing from platform::RandSeed.
void WalkDeep(BMFast& field, const Leg* legs, std::size_t count, std::int32_t& r);

// Moves platform::RandSeed `draws` draws ahead in one go.
void SkipDraws(std::uint64_t draws);

} // namespace glow
