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
    constexpr std::uint32_t operator()(std::uint32_t seed) const { return seed * a + c; }
};

constexpr Jump Ahead(std::uint32_t k)
{
    Jump j{1, 0}, square{134775813u, 1u};
    for (; k != 0; k >>= 1, square = {square.a * square.a, square.a * square.c + square.c})
        if (k & 1)
            j = {square.a * j.a, square.a * j.c + square.c};
    return j;
}

constexpr Jump A1 = Ahead(1), A2 = Ahead(2), A3 = Ahead(3), A4 = Ahead(4), A5 = Ahead(5);

// What Random(n) gives for the draw that lands on `seed`.
inline std::ptrdiff_t DrawOf(std::uint32_t seed, std::uint32_t n)
{
    return static_cast<std::ptrdiff_t>((std::uint64_t{seed} * n) >> 32);
}

// `c ? yes : no` as a conditional move. The compiler would rather branch, and on
// the draws a branch is mispredicted about as often as not.
template <typename T>
inline T Pick(bool c, T yes, T no)
{
#if defined(__GNUC__) && defined(__x86_64__)
    const std::uint32_t flag = c;
    asm("test %[flag], %[flag]\n\tcmovnz %[yes], %[no]"
        : [no] "+r"(no)
        : [flag] "r"(flag), [yes] "r"(yes)
        : "cc");
    return no;
#else
    return c ? yes : no;
#endif
}

// The walk's state carried from point to point: the generator, the last intensity
// read, the jitters of the coming step, and the jitters that would put its neighbour
// on the one just written.
struct Stream {
    std::uint32_t seed;
    std::int32_t r;
    std::ptrdiff_t R1, R2;
    std::ptrdiff_t t1, t2;
};

// The draws of one step, without a branch: every seed the step may end on is one
// jump from the seed it starts with, and the right one is picked. A straight side
// jitters once, a diagonal one twice; `Drift` is how far the jitter's axis moves a
// step along a straight side.
template <bool Diagonal, std::int32_t Drift>
inline void Advance(Stream& st, bool draw)
{
    const std::uint32_t s = st.seed;
    if constexpr (Diagonal) {
        st.t1 = st.R1 + 1;
        st.t2 = st.R2 + 1;
        st.seed = Pick(draw, A3(s), A2(s));
        st.R1 = DrawOf(Pick(draw, A4(s), A3(s)), 3);
        st.R2 = DrawOf(Pick(draw, A5(s), A4(s)), 3);
    } else {
        st.t1 = st.R1 - Drift;
        st.seed = Pick(draw, A2(s), A1(s));
        st.R1 = DrawOf(Pick(draw, A3(s), A2(s)), 3);
    }
}

template <bool Diagonal>
inline bool Same(const Stream& st)
{
    return Diagonal ? (st.R1 == st.t1) & (st.R2 == st.t2) : st.R1 == st.t1;
}

// One point decays into its neighbour: r less a random 0 … j − 1 (0 when r < j),
// written unless the neighbour is the one just written (then into `sink`).
template <bool Diagonal, std::int32_t Drift>
inline void Decay(Stream& st, std::uint8_t* neighbour, std::uint8_t* sink)
{
    constexpr std::int32_t j = Diagonal ? 6 : 5;
    const bool bright = st.r >= j;
    const bool same = Same<Diagonal>(st);
    const std::uint32_t decaySeed = Diagonal ? A3(st.seed) : A2(st.seed);
    const std::ptrdiff_t v = (st.r - DrawOf(decaySeed, j)) & -std::ptrdiff_t{bright};
    *Pick(same, sink, neighbour) = static_cast<std::uint8_t>(v);
    Advance<Diagonal, Drift>(st, bright & !same);
}

// The steps i in [0, count) at which from + i·s stays within lo … hi.
struct Range {
    std::int32_t first, last;
};

Range Within(std::int32_t from, std::int32_t s, std::int32_t lo, std::int32_t hi, Range range)
{
    const std::int64_t f = from, l = lo, h = hi;
    std::int64_t first = range.first, last = range.last;
    if (s == 0) {
        if (f < l || f > h)
            last = first;
    } else if (s > 0) {
        first = std::max(first, l - f);
        last = std::min(last, h - f + 1);
    } else {
        first = std::max(first, f - h);
        last = std::min(last, f - l + 1);
    }
    if (last < first)
        last = first;
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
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
// The draws are the whole cost, each waiting for the last, so no branch depends on
// them (see Advance), and "the neighbour just written" is a relation between
// consecutive jitters rather than a comparison of coordinates. The side is cut
// where it meets the field: points whose neighbourhood (±2) lies inside go through
// a row pointer with no bounds test; points far outside read and write nothing, so
// in the dark they only jitter and the generator jumps over them in one go.
template <int Index>
void FLClass::WalkSide(std::int32_t Count)
{
    constexpr std::int32_t sx = Directions[Index].dx, sy = Directions[Index].dy;
    constexpr bool diagonal = Index % 2 != 0;
    constexpr std::int32_t drift = sx + sy;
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

    std::int32_t x = CenterX + px, y = CenterY + py;
    Stream st{platform::RandSeed, r, DrawOf(A1(platform::RandSeed), 3), 0, 0, 0};
    const std::ptrdiff_t X = x, Y = y;
    // The last neighbour starts as (0, 0).
    if constexpr (diagonal) {
        st.R2 = DrawOf(A2(st.seed), 3);
        st.t1 = 1 + (Y - sx) * sy;
        st.t2 = 1 + (X + sy) * sx;
    } else if constexpr (sx == 0) {
        st.t1 = X + sy == 0 ? 1 - Y + sx : -1;
    } else {
        st.t1 = Y - sx == 0 ? 1 - X - sy : -1;
    }
    std::uint8_t sink = 0; // takes the write of a repeated neighbour

    // Cut the side: [0, a) and [b, Count) far outside, [c, d) well inside.
    Range nearby = Within(x, sx, -2, W + 1, {0, Count});
    nearby = Within(y, sy, -2, H + 1, nearby);
    Range well = Within(x, sx, 2, W - 3, nearby);
    well = Within(y, sy, 2, H - 3, well);
    const std::int32_t a = nearby.first < nearby.last ? nearby.first : Count;
    const std::int32_t b = nearby.first < nearby.last ? nearby.last : Count;
    const std::int32_t c = well.first < well.last ? well.first : b;
    const std::int32_t d = well.first < well.last ? well.last : b;

    const auto farOutside = [&](std::int32_t from, std::int32_t to) {
        const std::int32_t n = to - from;
        if (n <= 0)
            return;
        x += n * sx;
        y += n * sy;
        if (st.r >= j) {
            for (std::int32_t i = 0; i < n; ++i)
                Advance<diagonal, drift>(st, !Same<diagonal>(st));
            return;
        }
        // Nothing decays: n steps of jitter draws only.
        constexpr std::uint32_t jitters = diagonal ? 2 : 1;
        const std::uint32_t last = Ahead(std::uint32_t(n) * jitters)(st.seed);
        if constexpr (diagonal) {
            st.t1 = DrawOf(Ahead(std::uint32_t(n) * 2 - 1)(st.seed), 3) + 1;
            st.t2 = DrawOf(last, 3) + 1;
            st.R2 = DrawOf(A2(last), 3);
        } else {
            st.t1 = DrawOf(last, 3) - drift;
        }
        st.R1 = DrawOf(A1(last), 3);
        st.seed = last;
    };
    const auto checked = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i, x += sx, y += sy) {
            if (inside(x, y))
                st.r = *at(x, y);
            const auto R1 = static_cast<std::int32_t>(st.R1), R2 = static_cast<std::int32_t>(st.R2);
            const std::int32_t nx = x + sy + (diagonal ? (1 - R2) * sx : sy == 0 ? R1 - 1 : 0);
            const std::int32_t ny = y - sx + (diagonal ? (1 - R1) * sy : sx == 0 ? R1 - 1 : 0);
            Decay<diagonal, drift>(st, inside(nx, ny) ? at(nx, ny) : &sink, &sink);
        }
    };
    const auto wellInside = [&](std::int32_t from, std::int32_t to) {
        if (from >= to)
            return;
        // Byte offsets: a step along the side, the neighbour before jitter, and what
        // one unit of each jitter moves it (rows are stored bottom-up).
        const std::ptrdiff_t along = sx - std::ptrdiff_t{sy} * W;
        const std::ptrdiff_t out = sy + std::ptrdiff_t{sx} * W;
        const std::ptrdiff_t k1 = diagonal ? std::ptrdiff_t{sy} * W : sx == 0 ? -std::ptrdiff_t{W} : 1;
        const std::ptrdiff_t k2 = diagonal ? -sx : 0;
        std::uint8_t* p = at(x, y);
        std::uint8_t* const end = p + (to - from) * along;
        for (; p != end; p += along) {
            st.r = *p;
            std::uint8_t* n = p + (out - k1 - k2) + st.R1 * k1 + st.R2 * k2;
            Decay<diagonal, drift>(st, n, &sink);
        }
        x += (to - from) * sx;
        y += (to - from) * sy;
    };

    farOutside(0, a);
    checked(a, c);
    wellInside(c, d);
    checked(d, b);
    farOutside(b, Count);

    px = x - CenterX;
    py = y - CenterY;
    r = st.r;
    platform::RandSeed = st.seed;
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
