// SPDX-License-Identifier: MIT
// The side walk: the plain ring walk's draws, made with as little as each point needs.
//
// Each point of a side reads its intensity r, jitters its outward neighbour and
// writes r less a random decay there, unless that neighbour is the one just written.
// This unit does exactly what the plain walk of tests/support/ReferenceGrow.cpp does,
// draw for draw and byte for byte; tests/core/glow/GrowMatchesReferenceTest.cpp and
// tests/core/glow/LightBoxTest.cpp are its proof, frame by frame over many sizes. It is
// fast because:
//  - the draws are one chain, each waiting for the last: every seed a step may end on
//    is one multiply from the seed it starts with (the generator k draws ahead), a
//    dark or lit step is picked by conditional moves, and only the repeat of a
//    diagonal step, rare and so well predicted, is a branch;
//  - an octagon holds all the light (measured at each render, grown by the seed disc
//    and the reach of the lit points), and a dark point (r below the decay range j)
//    decides nothing: a side far from the light, the stretches of a side far from it,
//    the dark points at either end of what is near it, and once a ring step misses it
//    the rest of the frame are each one leap of the generator;
//  - a ring step deep in the light is one run of steps with nothing to cut (WalkDeep);
//  - a lit point outside the field reads nothing and writes nowhere: only its draws.
#include "SideWalk.h"

#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

namespace glow {

namespace {

// ---- The generator, leaped ----------------------------------------------------

// A generator state: below 2^32, held in a full register so that a draw's product
// with it needs no widening first.
using Seed = std::uint64_t;

// The generator k draws ahead: seed_k = Mul · seed + Add (mod 2^32).
struct Leap {
    std::uint32_t Mul = 1, Add = 0;

    constexpr Seed operator()(Seed seed) const { return std::uint32_t(std::uint32_t(seed) * Mul + Add); }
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
    return k < ShortLeaps.size() ? ShortLeaps[static_cast<std::size_t>(k)] : Ahead(k);
}

// What Random(n) gives for the draw that lands on `seed`.
inline std::ptrdiff_t DrawOf(Seed seed, std::uint32_t n)
{
    return static_cast<std::ptrdiff_t>((seed * n) >> 32);
}

// ---- The picks of a step ------------------------------------------------------

// What a straight step ends on: its seed and the next jitter's, where it stores, what.
struct Picks {
    Seed seed, after1;
    std::uint8_t* to;
    std::ptrdiff_t v;
};

// A straight step's two conditions pick among values it has all made: dark (r < j)
// takes the seeds as if no decay were drawn and stores 0; a repeat (code == repeat)
// takes the seeds so too and stores into the sink. The draws decide both, and on a
// straight side a repeat comes about one step in five, so a branch on either would be
// mispredicted often: each is compared once and every pick is a conditional move.
template <std::int32_t j>
inline void Pick(Picks& k, std::int32_t r, std::ptrdiff_t code, std::ptrdiff_t repeat, Seed jittered, Seed decayed,
                 std::uint8_t* sink)
{
    // The plain C++ below (NIVRA_PORTABLE_CMOV) measured 1.20× slower at 252 × 252 and 1.25× at
    // 1920 × 1080 (2027-01-03, g++ 12, AMD EPYC, one pinned core, medians of 7 interleaved runs).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(NIVRA_PORTABLE_CMOV)
    const std::ptrdiff_t zero = 0;
    asm("cmp %[j], %[r]\n\t"
        "cmovl %[jittered], %[seed]\n\tcmovl %[decayed], %[after1]\n\tcmovl %[zero], %[v]\n\t"
        "cmp %[repeat], %[code]\n\t"
        "cmove %[jittered], %[seed]\n\tcmove %[decayed], %[after1]\n\tcmove %[sink], %[to]"
        : [seed] "+&r"(k.seed), [after1] "+&r"(k.after1), [v] "+&r"(k.v), [to] "+&r"(k.to)
        : [r] "r"(r), [j] "i"(j), [code] "r"(code), [repeat] "r"(repeat), [jittered] "r"(jittered),
          [decayed] "r"(decayed), [zero] "r"(zero), [sink] "r"(sink)
        : "cc");
#else
    const bool dark = r < j, repeated = code == repeat;
    k.seed = dark || repeated ? jittered : k.seed;
    k.after1 = dark || repeated ? decayed : k.after1;
    k.v = dark ? 0 : k.v;
    k.to = repeated ? sink : k.to;
#endif
}

// A dark step (r < j) draws no decay and stores 0: `seed` becomes `jittered`, `v` 0.
// Dark and lit steps mix unpredictably, so this is a conditional move, not a branch.
template <std::int32_t j>
inline void IfDark(std::int32_t r, Seed& seed, Seed jittered, std::ptrdiff_t& v)
{
#if defined(__GNUC__) && defined(__x86_64__) && !defined(NIVRA_PORTABLE_CMOV)
    const std::ptrdiff_t zero = 0;
    asm("cmp %[j], %[r]\n\tcmovl %[jittered], %[seed]\n\tcmovl %[zero], %[v]"
        : [seed] "+&r"(seed), [v] "+&r"(v)
        : [r] "r"(r), [j] "i"(j), [jittered] "r"(jittered), [zero] "r"(zero)
        : "cc");
#else
    seed = r < j ? jittered : seed;
    v = r < j ? 0 : v;
#endif
}

// A repeat takes the seeds of a step that draws no decay: `seed` becomes `jittered`,
// `after1` `decayed`. On a straight side one step in five repeats: no branch.
inline void IfRepeat(std::ptrdiff_t code, std::ptrdiff_t repeat, Seed& seed, Seed jittered, Seed& after1, Seed decayed)
{
#if defined(__GNUC__) && defined(__x86_64__) && !defined(NIVRA_PORTABLE_CMOV)
    asm("cmp %[repeat], %[code]\n\tcmove %[jittered], %[seed]\n\tcmove %[decayed], %[after1]"
        : [seed] "+&r"(seed), [after1] "+&r"(after1)
        : [code] "r"(code), [repeat] "r"(repeat), [jittered] "r"(jittered), [decayed] "r"(decayed)
        : "cc");
#else
    seed = code == repeat ? jittered : seed;
    after1 = code == repeat ? decayed : after1;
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
    static constexpr std::ptrdiff_t CodeOf(std::ptrdiff_t first, std::ptrdiff_t second) { return first + 4 * second; }
    // Codes are below this.
    static constexpr std::size_t codes = diagonal ? CodeOf(2, 2) + 1 : CodeOf(2, 0) + 1;

    // Where the neighbour lies from its point, by the code of the step's jitter.
    static constexpr std::array<Offset, codes> NeighbourOf = [] {
        std::array<Offset, codes> by{};
        for (std::int32_t second = 0; second < (diagonal ? 3 : 1); ++second)
            for (std::int32_t first = 0; first < 3; ++first)
                by[CodeOf(first, second)] = NeighbourAt(first, second);
        return by;
    }();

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

    // Both rules, checked against the geometry for every jitter: the code landing on
    // a neighbour is that jitter's, and the repeat code is the code landing on the same
    // pixel from one point on, or no jitter's code when none lands there.
    static constexpr bool CodesHold()
    {
        for (std::int32_t second = 0; second < (diagonal ? 3 : 1); ++second)
            for (std::int32_t first = 0; first < 3; ++first) {
                const Offset at = NeighbourAt(first, second);
                if (CodeLandingOn(at) != CodeOf(first, second))
                    return false;
                const std::ptrdiff_t repeat = RepeatCode(CodeOf(first, second));
                for (std::int32_t s2 = 0; s2 < (diagonal ? 3 : 1); ++s2)
                    for (std::int32_t f2 = 0; f2 < 3; ++f2) {
                        const Offset then = NeighbourAt(f2, s2);
                        const bool same = then.x + dx == at.x && then.y + dy == at.y;
                        if (same != (CodeOf(f2, s2) == repeat))
                            return false;
                    }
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
    Seed after1, after2; // seeds after the first and the second jitter draw
    std::ptrdiff_t code; // of the draws' Random(3), first and second
};

// What the walk carries from point to point.
struct Stream {
    Seed seed;             // the generator before the coming step's draws
    std::int32_t r;        // the intensity read last
    Jitter next;           // the coming step's jitter
    std::ptrdiff_t repeat; // the code that puts the coming step on the neighbour just written
};

// The jitter load, the one place it is written: a step's jitter from the seeds after
// its draws. It is loaded a step ahead, so a step knows where it writes before its
// decay draw is known.
template <class S>
inline Jitter JitterAfter(Seed after1, Seed after2)
{
    const std::ptrdiff_t first = DrawOf(after1, 3), second = S::diagonal ? DrawOf(after2, 3) : 0;
    return {after1, after2, S::CodeOf(first, second)};
}

// The jitter of the step whose draws start at `seed`.
template <class S>
inline Jitter JitterFrom(Seed seed)
{
    return JitterAfter<S>(Ahead(1)(seed), Ahead(2)(seed));
}

// One step's decay: r less a random 0 … j − 1 (0 when r < j) into `neighbour`, or
// nowhere (into `sink` on a straight side) when the neighbour is the one just written,
// and then no decay is drawn; and the next step's jitter loaded.
template <class S>
inline void Decay(Stream& st, std::uint8_t* neighbour, std::uint8_t* sink)
{
    if constexpr (S::diagonal) {
        // A repeat is rare on a diagonal (about one lit step in twenty), so a branch
        // on it is predicted well, and the common step picks only between dark and lit.
        if (st.next.code == st.repeat) [[unlikely]] {
            st.seed = st.next.after2;
        } else {
            Seed seed = Ahead(3)(st.seed);
            std::ptrdiff_t v = st.r - DrawOf(seed, S::j);
            IfDark<S::j>(st.r, seed, st.next.after2, v);
            *neighbour = static_cast<std::uint8_t>(v);
            st.seed = seed;
        }
        st.repeat = S::RepeatCode(st.next.code);
        st.next = JitterFrom<S>(st.seed);
    } else {
        // No branch: the seeds the step may end on, and the next jitter's, are all
        // leaps from the seed it starts with, and Pick takes the right ones.
        const Seed s = st.seed;
        const Seed decayed = Ahead(2)(s), beyond = Ahead(3)(s);
        Picks k{decayed, beyond, neighbour, st.r - DrawOf(decayed, S::j)};
        Pick<S::j>(k, st.r, st.next.code, st.repeat, st.next.after1, decayed, sink);
        *k.to = static_cast<std::uint8_t>(k.v);
        st.repeat = S::RepeatCode(st.next.code);
        st.seed = k.seed;
        st.next = JitterAfter<S>(k.after1, 0);
    }
}

// n ≥ 1 lit steps that write nowhere: each draws its decay unless it repeats the
// neighbour before, and that is all that is left of them.
template <class S>
inline void LitNowhere(Stream& st, std::int64_t n)
{
    Stream s = st; // in locals, as StepAll's
    for (std::int64_t i = 0; i < n; ++i) {
        if constexpr (S::diagonal) {
            // Rare, so a branch; a decay is three draws on from the step's seed.
            s.seed = s.next.code == s.repeat ? s.next.after2 : Ahead(3)(s.seed);
            s.repeat = S::RepeatCode(s.next.code);
            s.next = JitterFrom<S>(s.seed);
        } else {
            const Seed decayed = Ahead(2)(s.seed);
            Seed seed = decayed, after1 = Ahead(3)(s.seed);
            IfRepeat(s.next.code, s.repeat, seed, s.next.after1, after1, decayed);
            s.repeat = S::RepeatCode(s.next.code);
            s.seed = seed;
            s.next = JitterAfter<S>(after1, 0);
        }
    }
    st = s;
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

// Division rounding down and up, for a positive divisor.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
    return -FloorDiv(-a, b);
}

// The steps i of `within` at which f + i·s stays in l … h.
template <std::int32_t s>
inline Stretch Within(std::int64_t f, std::int64_t l, std::int64_t h, Stretch within)
{
    std::int64_t first = within.first, last = within.last;
    if constexpr (s == 0) {
        if (f < l || f > h)
            last = first;
    } else if constexpr (s == 1) {
        first = std::max(first, l - f);
        last = std::min(last, h - f + 1);
    } else if constexpr (s == -1) {
        first = std::max(first, f - h);
        last = std::min(last, f - l + 1);
    } else if constexpr (s > 0) {
        first = std::max(first, CeilDiv(l - f, s));
        last = std::min(last, FloorDiv(h - f, s) + 1);
    } else {
        first = std::max(first, CeilDiv(f - h, -s));
        last = std::min(last, FloorDiv(f - l, -s) + 1);
    }
    last = std::max(last, first);
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

// The steps of `within` whose point lies in the box grown by `margin` on every side.
template <class S>
inline Stretch Near(std::int32_t x, std::int32_t y, const Box& box, std::int32_t margin, Stretch within)
{
    within = Within<S::dx>(x, std::int64_t{box.Left} - margin, std::int64_t{box.Right} - 1 + margin, within);
    return Within<S::dy>(y, std::int64_t{box.Top} - margin, std::int64_t{box.Bottom} - 1 + margin, within);
}

// The steps of `within` whose point lies in the octagon grown by `margin` pixels in
// every direction: its box by `margin`, its bands by twice that.
template <class S>
inline Stretch Near(std::int32_t x, std::int32_t y, const Octagon& o, std::int32_t margin, Stretch within)
{
    within = Near<S>(x, y, o.Bounds, margin, within);
    within = Within<S::dx + S::dy>(std::int64_t{x} + y, std::int64_t{o.SumLow} - 2 * margin,
                                   std::int64_t{o.SumHigh} + 2 * margin, within);
    return Within<S::dx - S::dy>(std::int64_t{x} - y, std::int64_t{o.DiffLow} - 2 * margin,
                                 std::int64_t{o.DiffHigh} + 2 * margin, within);
}

// A neighbour is at most this far from its point on either axis.
constexpr std::int32_t Reach = 2;

// ---- Stepping every point ------------------------------------------------------

// Byte offsets of a side on a field of one pitch: a step along it, and a point to
// its neighbour by the code of the step's jitter.
struct SideOffsets {
    std::ptrdiff_t along = 0;
    std::array<std::ptrdiff_t, Side<1>::codes> toNeighbour{};
};

template <class S>
SideOffsets OffsetsOf(std::ptrdiff_t pitch)
{
    SideOffsets o;
    o.along = S::dx + S::dy * pitch;
    for (std::size_t code = 0; code < S::codes; ++code)
        o.toNeighbour[code] = S::NeighbourOf[code].x + S::NeighbourOf[code].y * pitch;
    return o;
}

// n points from `p`, each stepped; every point and every pixel it may write lie in
// the field.
template <class S>
inline void StepAll(Stream& st, std::uint8_t* p, std::int32_t n, const SideOffsets& offsets)
{
    // In locals: the field's bytes may alias anything.
    Stream s = st;
    std::uint8_t sunk = 0;
    const std::ptrdiff_t step = offsets.along;
    const std::ptrdiff_t* const toNeighbour = offsets.toNeighbour.data();
#pragma GCC unroll 2 // the loop's count and jump shared by two steps
    for (std::uint8_t* const end = p + n * step; p != end; p += step) {
        s.r = *p;
        Decay<S>(s, p + toNeighbour[s.next.code], &sunk);
    }
    st = s;
}

// The draws of a side start afresh: the coming jitter from the seed, and no neighbour
// written yet, which the walk takes as pixel (0, 0).
template <class S>
inline void StartSide(Stream& st, std::int32_t x, std::int32_t y)
{
    st.next = JitterFrom<S>(st.seed);
    st.repeat = S::CodeLandingOn({-x, -y});
}

// ---- The walk of one side -------------------------------------------------------

// The cut points of a side, in steps from its start: far outside the field up to
// `fieldFirst`, near its edge up to `innerFirst`, well inside up to `innerLast`, near
// its edge up to `fieldLast`, far outside to the end.
struct Cuts {
    std::int32_t fieldFirst, innerFirst, innerLast, fieldLast;
};

template <class S>
Cuts CutsOf(std::int32_t x, std::int32_t y, std::int32_t count, const BMFast& field)
{
    const Box whole{0, 0, field.Width, field.Height};
    const Stretch nearField = Near<S>(x, y, whole, Reach, {0, count});
    const Stretch wellInside = Near<S>(x, y, whole, -Reach, nearField);
    Cuts c{};
    c.fieldFirst = nearField.Empty() ? count : nearField.first;
    c.fieldLast = nearField.Empty() ? count : nearField.last;
    c.innerFirst = wellInside.Empty() ? c.fieldLast : wellInside.first;
    c.innerLast = wellInside.Empty() ? c.fieldLast : wellInside.last;
    return c;
}

template <int Index>
class SideWalker {
    using S = Side<Index>;
    static_assert(S::CodesHold());

public:
    SideWalker(BMFast& onField, const Cursor& cursor, Octagon& lightBox)
        : field(onField),
          light(lightBox),
          x(cursor.x),
          y(cursor.y),
          st{platform::RandSeed, cursor.r, {}, -1},
          offsets(OffsetsOf<S>(field.Pitch()))
    {
    }

    bool Walk(std::int32_t count, Cursor& cursor)
    {
        if (DeepInLight(count)) {
            // The common case on a field the light fills: no cuts, every point stepped.
            StartSide<S>(st, x, y);
            StepAll<S>(st, field.Row(y) + x, count, offsets);
            platform::RandSeed = static_cast<std::uint32_t>(st.seed);
            Advance(count);
            cursor = {x, y, st.r};
            return false;
        }
        const Stretch all{0, count};
        const bool quiet = st.r < S::j && Near<S>(x, y, light, Reach, all).Empty();
        if (quiet) {
            // Every point reads 0 (or keeps a dark r outside the field), every zero
            // falls on dark: only the jitter draws are made.
            SkipDraws(std::uint64_t(count) * S::jitterDraws);
            if (!Near<S>(x, y, Box{0, 0, field.Width, field.Height}, 0, all).Empty())
                st.r = 0;
            Advance(count);
        } else {
            WalkLoud(count);
            platform::RandSeed = static_cast<std::uint32_t>(st.seed);
        }
        cursor = {x, y, st.r};
        return quiet;
    }

private:
    void WalkLoud(std::int32_t count)
    {
        StartSide<S>(st, x, y);
        const Cuts cut = CutsOf<S>(x, y, count, field);
        FarOutside(cut.fieldFirst);
        Checked(cut.innerFirst - cut.fieldFirst);
        // Cut the inner stretch only now: the edge's lit points may have grown the light.
        const std::int32_t inner = cut.innerLast - cut.innerFirst;
        const Stretch nearLight = Near<S>(x, y, light, Reach, {0, inner});
        if (nearLight.Empty()) {
            FarFromLight(inner);
        } else {
            FarFromLight(nearLight.first);
            NearLight(nearLight.last - nearLight.first);
            FarFromLight(inner - nearLight.last);
        }
        Checked(cut.fieldLast - cut.innerLast);
        FarOutside(count - cut.fieldLast);
    }

    // Whether every point of the coming `n` and every pixel it may write lie in the
    // light, and so in the field: the octagon holds both ends, so it holds the side.
    bool DeepInLight(std::int32_t n) const
    {
        const Box& b = light.Bounds;
        const auto deep = [&](std::int32_t px, std::int32_t py) {
            return px >= b.Left + Reach && px < b.Right - Reach && py >= b.Top + Reach && py < b.Bottom - Reach
                   && px + py >= light.SumLow + 2 * Reach && px + py <= light.SumHigh - 2 * Reach
                   && px - py >= light.DiffLow + 2 * Reach && px - py <= light.DiffHigh - 2 * Reach;
        };
        return deep(x, y) && deep(x + (n - 1) * S::dx, y + (n - 1) * S::dy);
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
        LitNowhere<S>(st, n);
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
        if (n <= 0)
            return;
        // In locals, as StepAll's: the field's bytes may alias anything.
        Stream s = st;
        std::uint8_t sunk = 0;
        std::uint8_t* const top = field.Row(0);
        const std::ptrdiff_t pitch = field.Pitch();
        const std::uint32_t width = std::uint32_t(field.Width), height = std::uint32_t(field.Height);
        const auto inside = [=](std::int32_t px, std::int32_t py) {
            return std::uint32_t(px) < width && std::uint32_t(py) < height;
        };
        bool lit = false; // whether a lit point wrote into the field
        std::int32_t px = x, py = y;
        for (std::int32_t i = 0; i < n; ++i, px += S::dx, py += S::dy) {
            if (inside(px, py))
                s.r = top[py * pitch + px];
            const Offset o = S::NeighbourOf[static_cast<std::size_t>(s.next.code)];
            const std::int32_t nx = px + o.x, ny = py + o.y;
            const bool writes = inside(nx, ny);
            lit |= writes && s.r >= S::j;
            Decay<S>(s, writes ? top + ny * pitch + nx : &sunk, &sunk);
        }
        st = s;
        Advance(n);
        if (lit)
            GrowLight(-n, -1);
    }

    // Points well inside the field and near the light, through a row pointer. The
    // dark points before the first that matters and after the last are leaped; those
    // between are stepped without a branch. A point matters when it is lit or its zero
    // may fall on light. The side's own writes go outward and never change a later
    // point's read, so its lit points are found before it is walked; what lies around
    // a dark point may still gain light from the two points before it.
    void NearLight(std::int32_t n)
    {
        std::uint8_t* const start = field.Row(y) + x;
        if (DeepInLight(n)) {
            // Deep in the light: everything is stepped, and every write lands inside.
            StepAll<S>(st, start, n, offsets);
            Advance(n);
            return;
        }
        std::int32_t litFirst = 0, litLast = n - 1;
        for (; litFirst < n && !Lit(start + litFirst * offsets.along); ++litFirst) {
        }
        for (; litLast > litFirst && !Lit(start + litLast * offsets.along); --litLast) {
        }
        std::int32_t from = 0, to = n;
        for (; from < litFirst && !Matters(start + from * offsets.along); ++from) {
        }
        const std::int32_t written = litFirst < n ? std::min(litLast + 3, n) : from;
        for (; to > std::max(from, written) && !Matters(start + (to - 1) * offsets.along); --to) {
        }

        if (from > 0) {
            DarkRun<S>(st, from);
            st.r = start[(from - 1) * offsets.along];
        }
        StepAll<S>(st, start + from * offsets.along, to - from, offsets);
        if (to < n) {
            DarkRun<S>(st, n - to);
            st.r = start[(n - 1) * offsets.along];
        }
        if (litFirst < n)
            GrowLight(litFirst, litLast);
        Advance(n);
    }

    static bool Lit(const std::uint8_t* point) { return *point >= S::j; }

    // Whether the point is lit or any pixel its step may write holds light.
    bool Matters(const std::uint8_t* point) const
    {
        unsigned any = *point >= S::j;
        for (std::ptrdiff_t second = 0; second < (S::diagonal ? 3 : 1); ++second)
            for (std::ptrdiff_t first = 0; first < 3; ++first)
                any |= point[offsets.toNeighbour[S::CodeOf(first, second)]];
        return any != 0;
    }

    // The light grows by the reach of the lit points from step `first` to `last`.
    void GrowLight(std::int32_t first, std::int32_t last)
    {
        const std::int32_t x0 = x + first * S::dx, y0 = y + first * S::dy;
        const std::int32_t x1 = x + last * S::dx, y1 = y + last * S::dy;
        const Box reach{std::min(x0, x1) - Reach, std::min(y0, y1) - Reach, std::max(x0, x1) + Reach + 1,
                        std::max(y0, y1) + Reach + 1};
        const std::int32_t s0 = x0 + y0, s1 = x1 + y1, d0 = x0 - y0, d1 = x1 - y1;
        light = light.With({reach.ClippedTo(field.Width, field.Height), std::min(s0, s1) - 2 * Reach,
                            std::max(s0, s1) + 2 * Reach, std::min(d0, d1) - 2 * Reach, std::max(d0, d1) + 2 * Reach});
    }

    BMFast& field;
    Octagon& light;
    std::int32_t x, y; // the point the coming step reads
    Stream st;
    SideOffsets offsets;
};

template <int Index>
bool Walk(BMFast& field, std::int32_t count, Cursor& cursor, Octagon& light)
{
    return SideWalker<Index>(field, cursor, light).Walk(count, cursor);
}

template <int Index>
void WalkDeepLeg(BMFast& field, const Leg& leg, Stream& st, const SideOffsets& offsets)
{
    using S = Side<Index>;
    assert(field.Contains(leg.x, leg.y));
    assert(field.Contains(leg.x + (leg.count - 1) * S::dx, leg.y + (leg.count - 1) * S::dy));
    StartSide<S>(st, leg.x, leg.y);
    StepAll<S>(st, field.Row(leg.y) + leg.x, leg.count, offsets);
}

} // namespace

bool RingDeepIn(const Octagon& light, std::int32_t cx, std::int32_t cy, std::int32_t L)
{
    // A ring step's points lie within 3L/2 + 2 of the centre on either axis and 2L + 3
    // on either diagonal (x + y, x − y); a written pixel within Reach more of its point.
    const std::int64_t axis = std::int64_t{L} * 3 / 2 + 2 + Reach, diagonal = std::int64_t{L} * 2 + 3 + 2 * Reach;
    const Box& b = light.Bounds;
    const std::int64_t sum = std::int64_t{cx} + cy, diff = std::int64_t{cx} - cy;
    return cx - axis >= b.Left && cx + axis < b.Right && cy - axis >= b.Top && cy + axis < b.Bottom
           && sum - diagonal >= light.SumLow && sum + diagonal <= light.SumHigh && diff - diagonal >= light.DiffLow
           && diff + diagonal <= light.DiffHigh;
}

void WalkDeep(BMFast& field, const Leg* legs, std::size_t count, std::int32_t& r)
{
    assert(field.Ready && field.BytesPerPixel == 1);
    const std::ptrdiff_t pitch = field.Pitch();
    const std::array<SideOffsets, 8> offsets{
        OffsetsOf<Side<0>>(pitch), OffsetsOf<Side<1>>(pitch), OffsetsOf<Side<2>>(pitch), OffsetsOf<Side<3>>(pitch),
        OffsetsOf<Side<4>>(pitch), OffsetsOf<Side<5>>(pitch), OffsetsOf<Side<6>>(pitch), OffsetsOf<Side<7>>(pitch)};
    Stream st{platform::RandSeed, r, {}, -1};
    for (const Leg* leg = legs; leg != legs + count; ++leg) {
        assert(leg->count > 0);
        switch (leg->index) {
        case 0: WalkDeepLeg<0>(field, *leg, st, offsets[0]); break;
        case 1: WalkDeepLeg<1>(field, *leg, st, offsets[1]); break;
        case 2: WalkDeepLeg<2>(field, *leg, st, offsets[2]); break;
        case 3: WalkDeepLeg<3>(field, *leg, st, offsets[3]); break;
        case 4: WalkDeepLeg<4>(field, *leg, st, offsets[4]); break;
        case 5: WalkDeepLeg<5>(field, *leg, st, offsets[5]); break;
        case 6: WalkDeepLeg<6>(field, *leg, st, offsets[6]); break;
        case 7: WalkDeepLeg<7>(field, *leg, st, offsets[7]); break;
        }
    }
    platform::RandSeed = static_cast<std::uint32_t>(st.seed);
    r = st.r;
}

bool WalkSide(BMFast& field, std::int32_t index, std::int32_t count, Cursor& cursor, Octagon& light)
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
    platform::RandSeed = static_cast<std::uint32_t>(AheadBy(draws)(platform::RandSeed));
}

} // namespace glow
