#include "flex.h"

#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using platform::Random;

namespace {

std::uint8_t Clamp255(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// A colour as the picture stores it: blue, green, red, then an opaque 255.
std::uint32_t StoredPixel(PaletteEntry c)
{
    const std::uint8_t bytes[4] = {c.Blue, c.Green, c.Red, 255};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

struct Step {
    std::int32_t dx, dy;
};

// Walking directions clockwise on screen, from the right edge of a ring; the
// outward neighbour of a point lies at (dy, −dx).
constexpr Step Directions[8] = {
    {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1},
};

} // namespace

void FLClass::Init(std::int32_t W, std::int32_t H)
{
    ColorBuf.Init(W, H, 4);
    Intensity.Init(ColorBuf.Width, ColorBuf.Height, 1);
    BuildPalette();
}

void FLClass::Done()
{
    Intensity.Done();
    ColorBuf.Done();
}

void FLClass::BuildPalette()
{
    for (int n = 255; n >= 0; --n) {
        PaletteEntry& c = Palette[n];
        c.Red = n >= 128 ? 255 : Clamp255(255 - 0.02 * double((128 - n) * (128 - n)));
        c.Green = Clamp255(n);
        c.Blue = n < 128 ? 0 : Clamp255(255 * std::cos(n * std::numbers::pi * 2 / 255));
        Pixels[n] = StoredPixel(c);
    }
}

void FLClass::Render()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    // Both pictures store the same rows in the same order.
    const std::uint8_t* from = Intensity.Bits;
    std::uint8_t* to = ColorBuf.Bits;
    const std::size_t count = std::size_t(Intensity.Width) * std::size_t(Intensity.Height);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(to + 4 * i, &Pixels[from[i]], 4);
}

void FLClass::Direction(std::int32_t Index)
{
    if (Index >= 0 && Index <= 7) {
        dx = Directions[Index].dx;
        dy = Directions[Index].dy;
    }
}

namespace {

// The generator k draws ahead: seed_k = a·seed + c (mod 2^32), so every seed a
// step may need is one multiply away from the seed it starts with.
struct Jump {
    std::uint32_t a, c;
    std::uint32_t operator()(std::uint32_t seed) const { return seed * a + c; }
};

constexpr Jump Ahead(int k)
{
    Jump j{1, 0};
    for (int i = 0; i < k; ++i)
        j = {j.a * 134775813u, j.c * 134775813u + 1u};
    return j;
}

constexpr Jump A1 = Ahead(1), A2 = Ahead(2), A3 = Ahead(3), A4 = Ahead(4), A5 = Ahead(5);

// What Random(3) gives for the draw that lands on `seed`, by two compares.
inline std::int32_t Third(std::uint32_t seed)
{
    return (seed >= 1431655766u) + (seed >= 2863311531u);
}

// What Random(n) gives for the draw that lands on `seed`.
inline std::int32_t DrawOf(std::uint32_t seed, std::int32_t n)
{
    return static_cast<std::int32_t>((std::uint64_t{seed} * static_cast<std::uint32_t>(n)) >> 32);
}

} // namespace

void FLClass::Walk(std::int32_t Count, std::int32_t Index, bool Skip)
{
    if (TraceMode) {
        for (std::int32_t i = 0; i < Count; ++i, px += dx, py += dy)
            Intensity.SetPixel8(CenterX + px, CenterY + py, 255);
        return;
    }
    if (Skip || Count <= 0) {
        px += std::max(Count, 0) * dx;
        py += std::max(Count, 0) * dy;
        return;
    }
    switch (Index) {
    case 0: WalkSide<0>(Count); break;
    case 1: WalkSide<1>(Count); break;
    case 2: WalkSide<2>(Count); break;
    case 3: WalkSide<3>(Count); break;
    case 4: WalkSide<4>(Count); break;
    case 5: WalkSide<5>(Count); break;
    case 6: WalkSide<6>(Count); break;
    case 7: WalkSide<7>(Count); break;
    }
}

// One side of a ring: at each point read r, jitter the outward neighbour and write
// r less a random decay there, unless the neighbour is the one just written.
//
// The draws are the whole cost: each waits for the last. So a step makes no
// branch on them. It computes every seed it might end on straight from the seed it
// starts with, knows the next jitter before it needs it, and picks with selects.
// "Same neighbour as last time" is a relation between consecutive jitters
// (`same` below), so no coordinates are compared. Points whose neighbourhood lies
// wholly inside the field go through row pointers with no bounds test.
template <int Index>
void FLClass::WalkSide(std::int32_t Count)
{
    constexpr std::int32_t sx = Directions[Index].dx, sy = Directions[Index].dy;
    constexpr bool diagonal = Index % 2 != 0;
    constexpr std::int32_t j = diagonal ? 6 : 5;

    std::uint8_t* const bits = Intensity.Bits;
    const std::int32_t W = Intensity.Width, H = Intensity.Height;
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return bits + (std::ptrdiff_t{H} - 1 - y) * W + x;
    };
    const auto inside = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(W)
               && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(H);
    };
    // Byte offsets: a step along the side, the neighbour without jitter, and what
    // one unit of the first and second jitter moves it (rows are stored bottom-up).
    const std::ptrdiff_t along = sx - std::ptrdiff_t{sy} * W;
    const std::ptrdiff_t out = sy + std::ptrdiff_t{sx} * W;
    const std::ptrdiff_t k1 = diagonal ? std::ptrdiff_t{sy} * W : sx == 0 ? -std::ptrdiff_t{W} : 1;
    const std::ptrdiff_t k2 = -sx;

    std::int32_t x = CenterX + px, y = CenterY + py;
    std::int32_t rr = r;
    std::uint32_t seed = platform::RandSeed;
    // The jitters of the coming step, and the values of them that would put its
    // neighbour on the last one written (which starts as (0, 0)).
    std::int32_t R1 = Third(A1(seed)), R2 = diagonal ? Third(A2(seed)) : 0;
    std::int32_t t1, t2 = 0;
    if constexpr (diagonal) {
        t1 = 1 + (y - sx) * sy;
        t2 = 1 + (x + sy) * sx;
    } else if constexpr (sx == 0) {
        t1 = x + sy == 0 ? 1 - y + sx : -1;
    } else {
        t1 = y - sx == 0 ? 1 - x - sy : -1;
    }
    std::uint8_t sink = 0; // where the write of a repeated neighbour goes

    // Steps [first, last) with their neighbourhoods (±2) inside the field need no tests.
    std::int32_t first = 0, last = Count;
    const auto clip = [&](std::int32_t from, std::int32_t s, std::int32_t extent) {
        if (s == 0) {
            if (from < 2 || from > extent - 3)
                last = 0;
        } else if (s > 0) {
            first = std::max(first, 2 - from);
            last = std::min(last, extent - 2 - from);
        } else {
            first = std::max(first, from - (extent - 3));
            last = std::min(last, from - 1);
        }
    };
    clip(x, sx, W);
    clip(y, sy, H);
    if (last <= first)
        first = last = Count;

    const auto step = [&](std::uint8_t* point, auto&& neighbour) {
        if (point)
            rr = *point;
        const bool bright = rr >= j;
        const bool same = diagonal ? (R1 == t1) & (R2 == t2) : R1 == t1;
        const bool draw = bright & !same;
        const std::uint32_t s1 = A1(seed), s2 = A2(seed), s3 = A3(seed);
        const std::int32_t v = bright ? rr - DrawOf(diagonal ? s3 : s2, j) : 0;
        if (std::uint8_t* n = neighbour())
            *(same ? &sink : n) = static_cast<std::uint8_t>(v);
        if constexpr (diagonal) {
            t1 = R1 + 1;
            t2 = R2 + 1;
            const std::uint32_t s4 = A4(seed), s5 = A5(seed);
            seed = draw ? s3 : s2;
            R1 = Third(draw ? s4 : s3);
            R2 = Third(draw ? s5 : s4);
        } else {
            t1 = R1 - (sx + sy);
            seed = draw ? s2 : s1;
            R1 = Third(draw ? s3 : s2);
        }
    };
    const auto checked = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i, x += sx, y += sy) {
            step(inside(x, y) ? at(x, y) : nullptr, [&]() -> std::uint8_t* {
                const std::int32_t nx = diagonal ? x + sy - (R2 - 1) * sx : x + sy + (sy == 0 ? R1 - 1 : 0);
                const std::int32_t ny = diagonal ? y - sx - (R1 - 1) * sy : y - sx + (sx == 0 ? R1 - 1 : 0);
                return inside(nx, ny) ? at(nx, ny) : nullptr;
            });
        }
    };

    checked(0, first);
    if (first < last) {
        std::uint8_t* p = at(x, y);
        for (std::int32_t i = first; i < last; ++i, p += along)
            step(p, [&] { return p + out + (R1 - 1) * k1 + (diagonal ? (R2 - 1) * k2 : 0); });
        x += (last - first) * sx;
        y += (last - first) * sy;
    }
    checked(last, Count);

    px = x - CenterX;
    py = y - CenterY;
    r = rr;
    platform::RandSeed = seed;
}

void FLClass::Grow()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    CenterX = Intensity.Width / 2;
    CenterY = static_cast<std::int32_t>(std::nearbyint(Intensity.Height * 0.5));
    const std::int32_t limit = std::min(Intensity.Width / 2, Intensity.Height / 2);

    if (!TraceMode)
        Intensity.Ellipse(CenterX, CenterY, 7, 7, 255, true);

    std::int32_t L = 4;
    px = 4;
    py = -2;
    r = 0;
    for (;;) {
        ++px;
        if (L % 2 != 0) {
            // One ring.
            --py;
            ++px;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                Walk(L, i, false);
            }
        } else {
            // Two rings: the second one pixel further out, its diagonal sides one longer.
            const std::int32_t s1x = px, s1y = py;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                Walk(i % 2 != 0 ? L : L - 1, i, false);
            }
            const std::int32_t s2x = px, s2y = py;
            px = s1x + 1;
            py = s1y;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                if (i % 2 == 0) {
                    Walk(L - 1, i, false);
                    continue;
                }
                const std::int32_t bx = px, by = py;
                Walk(L + 1, i, true);
                const std::int32_t ax = px, ay = py;
                px = bx;
                py = by;
                if (i == 1 || i == 5)
                    py -= dx;
                else
                    px += dy;
                Walk(L + 1, i, false);
                px = ax;
                py = ay;
            }
            px = s2x;
            py = s2y;
        }
        if (TraceMode) {
            Render();
            ColorBuf.CopyTo(TargetDC, OriginX, OriginY);
        }
        ++L;
        if (L > limit || Stopped)
            break;
    }
    if (TraceMode)
        return;

    Render();
    if (Random(4) == 0)
        platform::ProcessMessages(); // may free this object: touch nothing after it
}
