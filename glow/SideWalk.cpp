// The side walk: the plain ring walk's draws, made without a branch on a draw.
//
// Each point of a side reads its intensity r, jitters its outward neighbour and
// writes r less a random decay there, unless that neighbour is the one just written.
// This unit does exactly what the plain walk of tests/glow/ReferenceGrow.cpp does,
// draw for draw and byte for byte; tests/glow/GrowMatchesReferenceTest.cpp is the
// proof, frame by frame over many sizes. It is fast because:
//  - the draws are one chain, each waiting for the last, so no branch depends on
//    one: every seed a step may end on is one multiply from the seed it starts with
//    (the generator k draws ahead), and conditional moves pick;
//  - a dark point (r below the decay range j) decides nothing: a run of them is one
//    leap of the generator, and their zeros are written only where they land on light;
//  - a box holds all the light: points far from it are dark, so whole stretches,
//    sides and in the end the rest of a frame are single leaps.
#include "SideWalk.h"

#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

namespace glow {

namespace {

// ---- The generator, leaped ----------------------------------------------------

// The generator k draws ahead: seed_k = Mul · seed + Add (mod 2^32).
struct Leap {
    std::uint32_t Mul = 1, Add = 0;

    constexpr std::uint32_t operator()(std::uint32_t seed) const { return seed * Mul + Add; }
    constexpr Leap Then(Leap b) const { return {b.Mul * Mul, b.Mul * Add + b.Add}; }
};

constexpr Leap OneDraw{134775813u, 1u};

// Leaps of 2^b draws; the generator's period is 2^32.
constexpr std::array<Leap, 32> Powers = [] {
    std::array<Leap, 32> p{};
    p[0] = OneDraw;
    for (std::size_t b = 1; b < p.size(); ++b)
        p[b] = p[b - 1].Then(p[b - 1]);
    return p;
}();

constexpr Leap Ahead(std::uint64_t k)
{
    Leap leap;
    for (std::size_t b = 0; b < Powers.size() && k != 0; ++b, k >>= 1)
        if (k & 1)
            leap = leap.Then(Powers[b]);
    return leap;
}

// Short leaps, for dark runs, by table.
constexpr std::array<Leap, 256> ShortLeaps = [] {
    std::array<Leap, 256> t{};
    for (std::size_t k = 1; k < t.size(); ++k)
        t[k] = t[k - 1].Then(OneDraw);
    return t;
}();

Leap AheadBy(std::uint64_t k)
{
    return k < ShortLeaps.size() ? ShortLeaps[k] : Ahead(k);
}

// What Random(n) gives for the draw that lands on `seed`.
inline std::ptrdiff_t DrawOf(std::uint32_t seed, std::uint32_t n)
{
    return static_cast<std::ptrdiff_t>((std::uint64_t{seed} * n) >> 32);
}

// ---- Conditional moves ----------------------------------------------------------

// The compiler would rather branch, and on the draws a branch is mispredicted about
// as often as not.
template <typename T>
inline void MoveIfLess(std::int32_t a, std::int32_t b, T& to, T from)
{
#if defined(__GNUC__) && defined(__x86_64__) && !defined(NIVRA_PORTABLE_CMOV)
    asm("cmp %[b], %[a]\n\tcmovl %[from], %[to]" : [to] "+r"(to) : [a] "r"(a), [b] "ri"(b), [from] "r"(from) : "cc");
#else
    to = a < b ? from : to;
#endif
}

template <typename T>
inline void MoveIfEqual(std::ptrdiff_t a, std::ptrdiff_t b, T& to, T from)
{
#if defined(__GNUC__) && defined(__x86_64__) && !defined(NIVRA_PORTABLE_CMOV)
    asm("cmp %[b], %[a]\n\tcmove %[from], %[to]" : [to] "+r"(to) : [a] "r"(a), [b] "r"(b), [from] "r"(from) : "cc");
#else
    to = a == b ? from : to;
#endif
}

// ---- A side's geometry ----------------------------------------------------------

struct Offset {
    std::int32_t x, y;
    constexpr bool operator==(const Offset&) const = default;
};

// The fixed facts of walking side `Index`.
template <int Index>
struct Side {
    static constexpr std::int32_t dx = Directions[Index].dx, dy = Directions[Index].dy;
    static constexpr bool diagonal = Index % 2 != 0;
    static constexpr std::int32_t j = diagonal ? 6 : 5; // the decay range
    static constexpr std::uint32_t jitterDraws = diagonal ? 2 : 1;

    // The jitter geometry, the one place it is written: where the neighbour lies
    // from its point for the jitter draws `first` and `second` (each 0 … 2). It is
    // outward at (dy, −dx), moved sideways by first − 1 along a straight side, and on a
    // diagonal moved back along y by first − 1 and along x by second − 1.
    static constexpr Offset NeighbourAt(std::int32_t first, std::int32_t second)
    {
        if constexpr (diagonal)
            return {dy - (second - 1) * dx, -dx - (first - 1) * dy};
        else if constexpr (dx == 0)
            return {dy, first - 1};
        else
            return {first - 1, -dx};
    }

    // A jitter as one number, so that "the same neighbour" is one comparison.
    static constexpr std::ptrdiff_t CodeOf(std::ptrdiff_t first, std::ptrdiff_t second)
    {
        return first + 4 * second;
    }

    // The code a step's jitter must have to land on `offset` from its point; −1 for
    // none: NeighbourAt solved for the draws.
    static constexpr std::ptrdiff_t CodeLandingOn(Offset o)
    {
        std::int32_t first = 0, second = 0;
        if constexpr (diagonal) {
            first = 1 - (o.y + dx) * dy;
            second = 1 - (o.x - dy) * dx;
        } else if constexpr (dx == 0) {
            first = o.x == dy ? o.y + 1 : -1;
        } else {
            first = o.y == -dx ? o.x + 1 : -1;
        }
        const bool lands = first >= 0 && first <= 2 && second >= 0 && second <= 2;
        return lands ? CodeOf(first, second) : -1;
    }

    // Both rules, checked for every jitter against the geometry: the code landing on a
    // pixel is the one whose neighbour it is, and the repeat code the one landing on
    // the same pixel from one point on (or no code when none does).
    static constexpr bool CodesHold()
    {
        for (std::int32_t second = 0; second < (diagonal ? 3 : 1); ++second)
            for (std::int32_t first = 0; first < 3; ++first) {
                const Offset at = NeighbourAt(first, second);
                if (CodeLandingOn(at) != CodeOf(first, second))
                    return false;
                const std::ptrdiff_t repeat = RepeatCode(CodeOf(first, second));
                if (repeat != CodeLandingOn({at.x - dx, at.y - dy})
                    && !(CodeLandingOn({at.x - dx, at.y - dy}) == -1 && (repeat < 0 || repeat > CodeOf(2, 2) || repeat % 4 == 3)))
                    return false;
            }
        for (const Offset far : {Offset{5, 5}, Offset{-3, 0}, Offset{0, 3}, Offset{3, -3}})
            if (CodeLandingOn(far) != -1)
                return false;
        return true;
    }

    // The repeat code: the code the next step's jitter must have to land on the
    // neighbour of this step's `code`. One point on, the same pixel is one step nearer:
    // on a diagonal one more on both jitters, on a straight side the drift of the step.
    static constexpr std::ptrdiff_t RepeatCode(std::ptrdiff_t code)
    {
        return diagonal ? code + CodeOf(1, 1) : code - (dx + dy);
    }

};

// ---- The walk's state -----------------------------------------------------------

// The coming step's jitter: the seeds after its draws, their results, and its code.
struct Jitter {
    std::uint32_t after1, after2; // seeds after the first and the second jitter draw
    std::ptrdiff_t first, second; // Random(3) of each (second is 0 on a straight side)
    std::ptrdiff_t code;
};

// What the walk carries from point to point.
struct Stream {
    std::uint32_t seed;    // the generator before the coming step's draws
    std::int32_t r;        // the intensity read last
    Jitter next;           // the coming step's jitter
    std::ptrdiff_t repeat; // the code that puts the coming step on the neighbour just written
};

// The jitter load, the one place it is written: the jitter of the step whose draws
// start at `seed`. Loaded a step ahead, so the step knows where it writes before its
// decay draw is known.
template <class S>
inline Jitter JitterFrom(std::uint32_t seed)
{
    Jitter jt;
    jt.after1 = Ahead(1)(seed);
    jt.after2 = Ahead(2)(seed);
    jt.first = DrawOf(jt.after1, 3);
    jt.second = S::diagonal ? DrawOf(jt.after2, 3) : 0;
    jt.code = S::CodeOf(jt.first, jt.second);
    return jt;
}

// One step's decay: r less a random 0 … j − 1 (0 when r < j) into `neighbour`, or into
// `sink` when the neighbour is the one just written (then no decay is drawn), and the
// next step's jitter loaded. No branch: the seeds the step may end on are all leaps
// from the seed it starts with, and conditional moves pick.
template <class S>
inline void Decay(Stream& st, std::uint8_t* neighbour, std::uint8_t* sink)
{
    constexpr std::int32_t j = S::j;
    constexpr std::uint32_t jd = S::jitterDraws;
    const std::uint32_t s = st.seed;
    // After the jitter, after the decay, and the next jitter's seeds either way.
    const std::uint32_t jittered = S::diagonal ? st.next.after2 : st.next.after1;
    const std::uint32_t decayed = Ahead(jd + 1)(s), beyond1 = Ahead(jd + 2)(s);
    const std::uint32_t beyond2 = S::diagonal ? Ahead(jd + 3)(s) : 0;

    // As if the decay is drawn; then as if not, when dark or a repeat.
    std::uint32_t seed = decayed, after1 = beyond1, after2 = beyond2;
    MoveIfLess(st.r, j, seed, jittered);
    MoveIfLess(st.r, j, after1, decayed);
    MoveIfEqual(st.next.code, st.repeat, seed, jittered);
    MoveIfEqual(st.next.code, st.repeat, after1, decayed);
    if constexpr (S::diagonal) {
        MoveIfLess(st.r, j, after2, beyond1);
        MoveIfEqual(st.next.code, st.repeat, after2, beyond1);
    }
    MoveIfEqual(st.next.code, st.repeat, neighbour, sink);
    std::ptrdiff_t v = st.r - DrawOf(decayed, j);
    MoveIfLess(st.r, j, v, std::ptrdiff_t{0});
    *neighbour = static_cast<std::uint8_t>(v);

    st.repeat = S::RepeatCode(st.next.code);
    st.seed = seed;
    st.next.after1 = after1;
    st.next.after2 = after2;
    st.next.first = DrawOf(after1, 3);
    st.next.second = S::diagonal ? DrawOf(after2, 3) : 0;
    st.next.code = S::CodeOf(st.next.first, st.next.second);
}

// n ≥ 1 dark steps: jitter draws only. The neighbour just written is then the last
// one's, which its jitter tells.
template <class S>
inline void DarkRun(Stream& st, std::int64_t n)
{
    const Jitter last = JitterFrom<S>(AheadBy(std::uint64_t(n - 1) * S::jitterDraws)(st.seed));
    st.seed = S::diagonal ? last.after2 : last.after1;
    st.next = JitterFrom<S>(st.seed);
    st.repeat = S::RepeatCode(last.code);
}

// ---- Cutting a side -------------------------------------------------------------

// The steps first … last − 1 of a side; empty when last ≤ first.
struct Stretch {
    std::int32_t first, last;
    bool Empty() const { return last <= first; }
};

// The steps of `within` at which f + i·s stays in l … h.
Stretch Within(std::int64_t f, std::int32_t s, std::int64_t l, std::int64_t h, Stretch within)
{
    std::int64_t first = within.first, last = within.last;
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

// The steps of `within` whose point lies in the box grown by `margin` on every side.
template <class S>
Stretch Near(std::int32_t x, std::int32_t y, const Box& box, std::int32_t margin, Stretch within)
{
    within = Within(x, S::dx, std::int64_t{box.Left} - margin, std::int64_t{box.Right} - 1 + margin, within);
    return Within(y, S::dy, std::int64_t{box.Top} - margin, std::int64_t{box.Bottom} - 1 + margin, within);
}

// A neighbour is at most this far from its point on either axis.
constexpr std::int32_t Reach = 2;

// ---- The walk of one side -------------------------------------------------------

template <int Index>
class SideWalker {
    using S = Side<Index>;
    static_assert(S::CodesHold());

public:
    SideWalker(BMFast& onField, Cursor& cursor, Box& lightBox)
        : field(onField), light(lightBox), x(cursor.x), y(cursor.y), st{platform::RandSeed, cursor.r, {}, -1}
    {
        // Byte offsets: one step along the side, and what the neighbour's jitter
        // moves it, from the buffer's own row mapping (a byte a pixel).
        const std::ptrdiff_t pitch = field.Pitch();
        const auto offsetOf = [pitch](Offset o) { return o.x + o.y * pitch; };
        along = offsetOf({S::dx, S::dy});
        toNeighbour = offsetOf(S::NeighbourAt(0, 0));
        perFirst = offsetOf(S::NeighbourAt(1, 0)) - toNeighbour;
        perSecond = offsetOf(S::NeighbourAt(0, 1)) - toNeighbour;
    }

    bool Walk(std::int32_t count, Cursor& cursor)
    {
        const Stretch all{0, count};
        const bool quiet = st.r < S::j && Near<S>(x, y, light, Reach, all).Empty();
        if (quiet) {
            // Every point reads 0 (or keeps a dark r outside the field), every zero
            // falls on dark: only the jitter draws are made.
            SkipDraws(std::uint64_t(count) * S::jitterDraws);
            if (!Near<S>(x, y, {0, 0, field.Width, field.Height}, 0, all).Empty())
                st.r = 0;
            Advance(count);
        } else {
            WalkLoud(count);
            platform::RandSeed = st.seed;
        }
        cursor = {x, y, st.r};
        return quiet;
    }

private:
    // Cut where the side meets the field: far outside, near its edge (bounds tested),
    // well inside (a row pointer and no test), near its edge, far outside.
    void WalkLoud(std::int32_t count)
    {
        st.next = JitterFrom<S>(st.seed);
        st.repeat = S::CodeLandingOn({-x, -y}); // the last neighbour starts as (0, 0)

        const std::int32_t W = field.Width, H = field.Height;
        const Stretch nearField = Near<S>(x, y, {0, 0, W, H}, Reach, {0, count});
        const Stretch wellInside = Near<S>(x, y, {0, 0, W, H}, -Reach, nearField);
        const std::int32_t fieldFirst = nearField.Empty() ? count : nearField.first;
        const std::int32_t fieldLast = nearField.Empty() ? count : nearField.last;
        const std::int32_t innerFirst = wellInside.Empty() ? fieldLast : wellInside.first;
        const std::int32_t innerLast = wellInside.Empty() ? fieldLast : wellInside.last;

        FarOutside(fieldFirst);
        Checked(innerFirst - fieldFirst);
        // Only now: the edge's lit points may have grown the light.
        const Stretch nearLight = Near<S>(x, y, light, Reach, {0, innerLast - innerFirst});
        if (nearLight.Empty()) {
            FarFromLight(innerLast - innerFirst);
        } else {
            FarFromLight(nearLight.first);
            NearLight(nearLight.last - nearLight.first);
            FarFromLight(innerLast - innerFirst - nearLight.last);
        }
        Checked(fieldLast - innerLast);
        FarOutside(count - fieldLast);
    }

    void Advance(std::int32_t n)
    {
        x += n * S::dx;
        y += n * S::dy;
    }

    // Points whose neighbourhood lies wholly outside the field: nothing read or written.
    void FarOutside(std::int32_t n)
    {
        if (n <= 0)
            return;
        Advance(n);
        if (st.r < S::j) {
            DarkRun<S>(st, n);
            return;
        }
        for (std::int32_t i = 0; i < n; ++i)
            Decay<S>(st, &sink, &sink);
    }

    // Points inside the field but far from the light: they read 0 and write 0 on 0.
    void FarFromLight(std::int32_t n)
    {
        if (n <= 0)
            return;
        Advance(n);
        DarkRun<S>(st, n);
        st.r = 0;
    }

    // Points near the field's edge: each read and write tested against the field.
    void Checked(std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i, Advance(1)) {
            if (field.Contains(x, y))
                st.r = field.Row(y)[x];
            const Offset o = S::NeighbourAt(std::int32_t(st.next.first), std::int32_t(st.next.second));
            const std::int32_t nx = x + o.x, ny = y + o.y;
            const bool inside = field.Contains(nx, ny);
            if (inside && st.r >= S::j)
                light = light.With({nx, ny, nx + 1, ny + 1});
            Decay<S>(st, inside ? field.Row(ny) + nx : &sink, &sink);
        }
    }

    // Whether any pixel this point's step may write holds light.
    static bool AnyLight(const std::uint8_t* neighbour, std::ptrdiff_t k1, std::ptrdiff_t k2)
    {
        unsigned any = 0;
        for (std::ptrdiff_t second = 0; second < (S::diagonal ? 3 : 1); ++second)
            for (std::ptrdiff_t first = 0; first < 3; ++first)
                any |= neighbour[first * k1 + second * k2];
        return any != 0;
    }

    // Points well inside the field and near the light: through a row pointer. The
    // dark points before the first that matters and after the last are leaped; those
    // between are stepped without a branch. A point matters when it is lit or its zero
    // may fall on light. Its read is not changed by the side's own writes (they go
    // outward), so the lit points can be found before the walk; light found around a
    // dark point then may still grow by what the two points before it write.
    void NearLight(std::int32_t n)
    {
        const std::ptrdiff_t step = along, base = toNeighbour, k1 = perFirst, k2 = perSecond;
        std::uint8_t* const p0 = field.Row(y) + x;
        const auto lit = [&](std::int32_t i) { return p0[i * step] >= S::j; };
        const auto matters = [&](std::int32_t i) { return lit(i) || AnyLight(p0 + i * step + base, k1, k2); };

        std::int32_t litFirst = 0, litLast = n - 1;
        for (; litFirst < n && !lit(litFirst); ++litFirst) {
        }
        for (; litLast > litFirst && !lit(litLast); --litLast) {
        }
        std::int32_t from = 0, to = n;
        for (; from < litFirst && !matters(from); ++from) {
        }
        const std::int32_t written = litFirst < n ? std::min(litLast + 3, n) : from;
        for (; to > std::max(from, written) && !matters(to - 1); --to) {
        }

        if (from > 0) {
            DarkRun<S>(st, from);
            st.r = p0[(from - 1) * step];
        }
        // In locals: the field's bytes may alias anything the walker holds.
        Stream s = st;
        std::uint8_t sunk = 0;
        for (std::uint8_t *p = p0 + from * step, *end = p0 + to * step; p != end; p += step) {
            s.r = *p;
            Decay<S>(s, p + base + s.next.first * k1 + (S::diagonal ? s.next.second * k2 : 0), &sunk);
        }
        st = s;
        if (to < n) {
            DarkRun<S>(st, n - to);
            st.r = p0[(n - 1) * step];
        }

        if (litFirst < n) {
            const std::int32_t x0 = x + litFirst * S::dx, y0 = y + litFirst * S::dy;
            const std::int32_t x1 = x + litLast * S::dx, y1 = y + litLast * S::dy;
            const Box reach{std::min(x0, x1) - Reach, std::min(y0, y1) - Reach,
                            std::max(x0, x1) + Reach + 1, std::max(y0, y1) + Reach + 1};
            light = light.With(reach.ClippedTo(field.Width, field.Height));
        }
        Advance(n);
    }

    BMFast& field;
    Box& light;
    std::int32_t x, y; // the point the coming step reads
    Stream st;
    std::uint8_t sink = 0; // takes the writes that land nowhere
    std::ptrdiff_t along = 0, toNeighbour = 0, perFirst = 0, perSecond = 0;
};

template <int Index>
bool Walk(BMFast& field, std::int32_t count, Cursor& cursor, Box& light)
{
    return SideWalker<Index>(field, cursor, light).Walk(count, cursor);
}

} // namespace

bool WalkSide(BMFast& field, std::int32_t index, std::int32_t count, Cursor& cursor, Box& light)
{
    assert(index >= 0 && index <= 7);
    assert(count > 0 && field.Ready && field.BytesPerPixel == 1);
    switch (index) {
    case 0: return Walk<0>(field, count, cursor, light);
    case 1: return Walk<1>(field, count, cursor, light);
    case 2: return Walk<2>(field, count, cursor, light);
    case 3: return Walk<3>(field, count, cursor, light);
    case 4: return Walk<4>(field, count, cursor, light);
    case 5: return Walk<5>(field, count, cursor, light);
    case 6: return Walk<6>(field, count, cursor, light);
    case 7: return Walk<7>(field, count, cursor, light);
    }
    return false;
}

void SkipDraws(std::uint64_t draws)
{
    platform::RandSeed = AheadBy(draws)(platform::RandSeed);
}

} // namespace glow
