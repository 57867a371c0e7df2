// SPDX-License-Identifier: MIT
// The glow's frame. Grow lays the seed disc, walks the octagonal rings outward, each
// point passing its intensity, decayed, to a jittered outward neighbour, and renders
// the field through the fire palette. The walk of one side lives in SideWalk.cpp.
#include "flex.h"

#include "SideWalk.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

using platform::Random;

void FLClass::Init(std::int32_t W, std::int32_t H)
{
    ColorBuf.Init(W, H, 4);
    Intensity.Init(ColorBuf.Width, ColorBuf.Height, 1);
    BuildPalette();
    Light = {};
    RenderedOnce = false;
    Unshown = Whole();
}

void FLClass::Done()
{
    Intensity.Done();
    ColorBuf.Done();
}

namespace {

// Jitter draws of ring step L once every point is dark: an odd L walks 4 straight
// sides of L points (one draw each) and 4 diagonal ones (two); an even L twice as many.
std::uint64_t DarkRingDraws(std::int32_t L)
{
    return std::uint64_t(L) * (L % 2 != 0 ? 12 : 24);
}

} // namespace

void FLClass::Grow()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    CenterX = Intensity.Width / 2;
    CenterY = static_cast<std::int32_t>(std::nearbyint(Intensity.Height * 0.5));
    const std::int32_t limit = std::min(Intensity.Width / 2, Intensity.Height / 2);

    if (TraceMode) {
        Light = Octagon::Around(Whole()); // it paints wherever it goes
    } else {
        Intensity.Ellipse(CenterX, CenterY, 7, 7, 255, true);
        constexpr std::int32_t disc = 8; // the disc's half-axes and a pixel to spare
        const Box seed{CenterX - disc, CenterY - disc, CenterX + disc + 1, CenterY + disc + 1};
        Light = Light.With(Octagon::Around(seed.ClippedTo(Intensity.Width, Intensity.Height)));
    }

    std::int32_t L = 4;
    px = 4;
    py = -2;
    r = 0;
    std::array<glow::Leg, 16> legs; // the sides of one ring step: 8, or 16 when L is even
    for (;;) {
        bool quiet = true;
        DeepLegs = !TraceMode && glow::RingDeepIn(Light, CenterX, CenterY, L) ? legs.data() : nullptr;
        DeepCount = 0;
        ++px;
        if (L % 2 != 0) {
            // One ring.
            --py;
            ++px;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                quiet &= Walk(L, i, false);
            }
        } else {
            // Two rings: the second one pixel further out, its diagonal sides one longer.
            const std::int32_t s1x = px, s1y = py;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                quiet &= Walk(i % 2 != 0 ? L : L - 1, i, false);
            }
            const std::int32_t s2x = px, s2y = py;
            px = s1x + 1;
            py = s1y;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                if (i % 2 == 0) {
                    quiet &= Walk(L - 1, i, false);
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
                quiet &= Walk(L + 1, i, false);
                px = ax;
                py = ay;
            }
            px = s2x;
            py = s2y;
        }
        if (DeepLegs) {
            glow::WalkDeep(Intensity, DeepLegs, DeepCount, r);
            DeepLegs = nullptr;
            quiet = false;
        }
        if (TraceMode) {
            Render();
            ColorBuf.CopyTo(TargetDC, OriginX, OriginY);
        }
        ++L;
        if (L > limit || Stopped)
            break;
        if (quiet && !TraceMode) {
            // These rings missed the light and so will every larger one: the rest of
            // the frame is jitter draws alone.
            std::uint64_t draws = 0;
            for (; L <= limit; ++L)
                draws += DarkRingDraws(L);
            glow::SkipDraws(draws);
            break;
        }
    }
    if (TraceMode)
        return;

    // Everything that changed lies in the light; what it lit now is measured afresh.
    Light = RenderBox(RenderedOnce ? Light.Bounds : Whole());
    RenderedOnce = true;
    if (Random(4) == 0)
        platform::ProcessMessages(); // may free this object: touch nothing after it
}

bool FLClass::Walk(std::int32_t Count, std::int32_t Index, bool Skip)
{
    assert(Index >= 0 && Index <= 7);
    assert(Intensity.Ready);
    if (TraceMode) {
        for (std::int32_t i = 0; i < Count; ++i, px += dx, py += dy)
            Intensity.SetPixel8(CenterX + px, CenterY + py, 255);
        return false;
    }
    if (Skip || Count <= 0) {
        px += std::max(Count, 0) * dx;
        py += std::max(Count, 0) * dy;
        return true;
    }
    if (DeepLegs) {
        assert(DeepCount < 16);
        DeepLegs[DeepCount++] = {Index, Count, CenterX + px, CenterY + py};
        px += Count * dx;
        py += Count * dy;
        return false;
    }
    glow::Cursor cursor{CenterX + px, CenterY + py, r};
    const bool quiet = glow::WalkSide(Intensity, Index, Count, cursor, Light);
    px = cursor.x - CenterX;
    py = cursor.y - CenterY;
    r = cursor.r;
    return quiet;
}

void FLClass::Direction(std::int32_t Index)
{
    assert(Index >= 0 && Index <= 7);
    if (Index >= 0 && Index <= 7) {
        dx = glow::Directions[Index].dx;
        dy = glow::Directions[Index].dy;
    }
}

void FLClass::Render()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    Light = RenderBox(Whole()); // Intensity may have been written from outside
}

namespace {

// The first and one past the last nonzero byte of n; {n, n} when all are 0. Dark runs
// go eight bytes a step.
std::pair<std::int32_t, std::int32_t> NonzeroSpan(const std::uint8_t* p, std::int32_t n)
{
    const auto zero8 = [p](std::int32_t i) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        return word == 0;
    };
    std::int32_t first = 0;
    while (first + 8 <= n && zero8(first))
        first += 8;
    while (first < n && p[first] == 0)
        ++first;
    if (first == n)
        return {n, n};
    std::int32_t end = n;
    while (end - 8 >= first && zero8(end - 8))
        end -= 8;
    while (p[end - 1] == 0)
        --end;
    return {first, end};
}

} // namespace

Octagon FLClass::RenderBox(const Box& box)
{
    assert(Intensity.Width == ColorBuf.Width && Intensity.Height == ColorBuf.Height);
    const std::int32_t width = box.Width();
    Octagon lit;
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        const std::uint8_t* from = Intensity.Row(y) + box.Left;
        std::uint8_t* to = ColorBuf.Row(y) + std::ptrdiff_t{4} * box.Left;
        std::int32_t x = 0;
        // Eight at a time: the loop's count and jump cost as much as a pixel's mapping.
        for (; x + 8 <= width; x += 8)
            for (std::int32_t i = x; i < x + 8; ++i)
                std::memcpy(to + 4 * i, &StoredColors[from[i]], 4);
        for (; x < width; ++x)
            std::memcpy(to + 4 * x, &StoredColors[from[x]], 4);
        const auto [first, end] = NonzeroSpan(from, width);
        if (first < end) {
            const std::int32_t left = box.Left + first, right = box.Left + end - 1;
            lit = lit.With({{left, y, right + 1, y + 1}, left + y, right + y, left - y, right - y});
        }
    }
    Unshown = Unshown.With(box);
    return lit;
}

void FLClass::ShowChanged(platform::HDC DestDC, std::int32_t X, std::int32_t Y)
{
    if (!ColorBuf.Ready || Unshown.Empty())
        return;
    const Box changed = TakeChanged();
    platform::BitBlt(DestDC, X + changed.Left, Y + changed.Top, changed.Width(), changed.Height(), ColorBuf.DC,
                     changed.Left, changed.Top);
}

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

} // namespace

void FLClass::BuildPalette()
{
    for (int n = 255; n >= 0; --n) {
        PaletteEntry& c = Palette[n];
        c.Red = n >= 128 ? 255 : Clamp255(255 - 0.02 * double((128 - n) * (128 - n)));
        c.Green = Clamp255(n);
        c.Blue = n < 128 ? 0 : Clamp255(255 * std::cos(n * std::numbers::pi * 2 / 255));
        StoredColors[n] = StoredPixel(c);
    }
}
