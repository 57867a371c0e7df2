#include "flex.h"

#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <algorithm>
#include <cassert>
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
    assert(Intensity.Width == ColorBuf.Width && Intensity.Height == ColorBuf.Height);
    const std::int32_t width = Intensity.Width, height = Intensity.Height;
    assert(width % 4 == 0); // Init rounds it down so
    const std::uint32_t* const pixels = Pixels.data();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = Intensity.Row(y);
        std::uint8_t* to = ColorBuf.Row(y);
        // Four pixels a step: one loop test in four, in rows a whole number of steps long.
        for (const std::uint8_t* const end = from + width; from != end; from += 4, to += 16) {
            std::memcpy(to, &pixels[from[0]], 4);
            std::memcpy(to + 4, &pixels[from[1]], 4);
            std::memcpy(to + 8, &pixels[from[2]], 4);
            std::memcpy(to + 12, &pixels[from[3]], 4);
        }
    }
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

// Conditional moves. The compiler would rather branch, and on the draws a branch
// is mispredicted about as often as not.
template <typename T>
inline void MoveIfLess(std::int32_t a, std::int32_t b, T& to, T from)
{
#if defined(__GNUC__) && defined(__x86_64__)
    asm("cmp %[b], %[a]\n\tcmovl %[from], %[to]" : [to] "+r"(to) : [a] "r"(a), [b] "ri"(b), [from] "r"(from) : "cc");
#else
    to = a < b ? from : to;
#endif
}

template <typename T>
inline void MoveIfEqual(std::ptrdiff_t a, std::ptrdiff_t b, T& to, T from)
{
#if defined(__GNUC__) && defined(__x86_64__)
    asm("cmp %[b], %[a]\n\tcmove %[from], %[to]" : [to] "+r"(to) : [a] "r"(a), [b] "r"(b), [from] "r"(from) : "cc");
#else
    to = a == b ? from : to;
#endif
}

// The walk's state carried from point to point: the generator, the last intensity
// read, and the coming step's jitter draws (seeds, results, and the results as one
// code) with the code that would put its neighbour on the one just written.
struct Stream {
    std::uint32_t seed;
    std::int32_t r;
    std::uint32_t q1, q2;
    std::ptrdiff_t R1, R2;
    std::ptrdiff_t C, T;
};

// Loads the coming step's jitters from the seed; `last` is the code of the
// neighbour just written, or −1 for none.
template <bool Diagonal>
inline void Jitters(Stream& st, std::ptrdiff_t last)
{
    st.q1 = A1(st.seed);
    st.q2 = A2(st.seed);
    st.R1 = DrawOf(st.q1, 3);
    st.R2 = Diagonal ? DrawOf(st.q2, 3) : 0;
    st.C = Diagonal ? st.R1 + 4 * st.R2 : st.R1;
    st.T = last;
}

// The code a step's jitters must have to land on (x, y) from point (x0, y0).
template <int sx, int sy>
inline std::ptrdiff_t CodeOf(std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t x0, std::ptrdiff_t y0)
{
    const std::ptrdiff_t nx = x0 + sy, ny = y0 - sx; // the neighbour before jitter
    if constexpr (sx != 0 && sy != 0) {
        const std::ptrdiff_t r1 = 1 + (ny - y) * sy, r2 = 1 + (nx - x) * sx;
        return r1 >= 0 && r1 <= 2 && r2 >= 0 && r2 <= 2 ? r1 + 4 * r2 : -1;
    } else if constexpr (sx == 0) {
        return nx == x ? 1 + y - ny : -1;
    } else {
        return ny == y ? 1 + x - nx : -1;
    }
}

// One point decays into its neighbour: r less a random 0 … j − 1 (0 when r < j),
// written unless the neighbour is the one just written (then into `sink`), and the
// draws made for it. No branch: every seed the step may end on is one jump from the
// seed it starts with, and the right ones are moved in. `Drift` is how far the
// jitter's axis moves a step along a straight side.
template <bool Diagonal, std::int32_t Drift>
inline void Decay(Stream& st, std::uint8_t* neighbour, std::uint8_t* sink)
{
    constexpr std::int32_t j = Diagonal ? 6 : 5;
    const std::uint32_t s = st.seed;
    // Seeds after the jitters, the decay, and one and two draws beyond.
    const std::uint32_t a = Diagonal ? st.q2 : st.q1;
    const std::uint32_t b = Diagonal ? A3(s) : A2(s), c = Diagonal ? A4(s) : A3(s);
    const std::uint32_t d = Diagonal ? A5(s) : 0;

    // As if it draws its decay; then as if not, when dark or a repeat.
    std::uint32_t next = b, n1 = c, n2 = d;
    MoveIfLess(st.r, j, next, a);
    MoveIfLess(st.r, j, n1, b);
    MoveIfEqual(st.C, st.T, next, a);
    MoveIfEqual(st.C, st.T, n1, b);
    if constexpr (Diagonal) {
        MoveIfLess(st.r, j, n2, c);
        MoveIfEqual(st.C, st.T, n2, c);
    }
    MoveIfEqual(st.C, st.T, neighbour, sink);
    std::ptrdiff_t v = st.r - DrawOf(b, j);
    MoveIfLess(st.r, j, v, std::ptrdiff_t{0});
    *neighbour = static_cast<std::uint8_t>(v);

    st.T = Diagonal ? st.C + 5 : st.R1 - Drift;
    st.seed = next;
    st.q1 = n1;
    st.q2 = n2;
    st.R1 = DrawOf(n1, 3);
    st.R2 = Diagonal ? DrawOf(n2, 3) : 0;
    st.C = Diagonal ? st.R1 + 4 * st.R2 : st.R1;
}

// The steps i of `range` at which f + i·s stays within l … h.
struct Range {
    std::int32_t first, last;
};

Range Within(std::int64_t f, std::int32_t s, std::int64_t l, std::int64_t h, Range range)
{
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
// them (see Decay), and "the neighbour just written" is a relation between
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

    std::uint8_t* const top = Intensity.Row(0);
    const std::ptrdiff_t pitch = Intensity.Pitch();
    const std::int32_t W = Intensity.Width, H = Intensity.Height;
    const auto at = [&](std::int32_t x, std::int32_t y) { return top + y * pitch + x; };
    const auto inside = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(W)
               && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(H);
    };

    std::int32_t x = CenterX + px, y = CenterY + py;
    Stream st{platform::RandSeed, r, 0, 0, 0, 0, 0, 0};
    Jitters<diagonal>(st, CodeOf<sx, sy>(0, 0, x, y)); // the last neighbour starts as (0, 0)
    std::uint8_t sink = 0; // takes the write of a repeated neighbour

    // Cut the side: [0, a) and [b, Count) far outside, [c, d) well inside.
    Range nearby = Within(x, sx, -2, std::int64_t{W} + 1, {0, Count});
    nearby = Within(y, sy, -2, std::int64_t{H} + 1, nearby);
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
                Decay<diagonal, drift>(st, &sink, &sink);
            return;
        }
        // Nothing decays: n steps of jitter draws only, and the last one's code.
        constexpr std::uint32_t jitters = diagonal ? 2 : 1;
        st.seed = Ahead((std::uint32_t(n) - 1) * jitters)(st.seed);
        Jitters<diagonal>(st, -1);
        const std::ptrdiff_t last = diagonal ? st.C + 5 : st.R1 - drift;
        st.seed = diagonal ? st.q2 : st.q1;
        Jitters<diagonal>(st, last);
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
        // one unit of each jitter moves it.
        const std::ptrdiff_t along = sx + sy * pitch;
        const std::ptrdiff_t out = sy - sx * pitch;
        const std::ptrdiff_t k1 = diagonal ? -sy * pitch : sx == 0 ? pitch : 1;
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
