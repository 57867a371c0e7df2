// SPDX-License-Identifier: MIT
// FLClass: the glow. A field of intensities grows frame by frame outward from a
// bright seed disc over octagonal rings; Render maps it through a fire palette
// into a colour picture that the window shows.
#pragma once

#include "platform/Gdi.h"
#include "raster/FastBitmap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

struct PaletteEntry {
    std::uint8_t Blue, Green, Red;
};

// A rectangle of a picture: columns Left … Right − 1, rows Top … Bottom − 1 (top-down).
struct Box {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool Empty() const { return Right <= Left || Bottom <= Top; }
    std::int32_t Width() const { return Empty() ? 0 : Right - Left; }
    std::int32_t Height() const { return Empty() ? 0 : Bottom - Top; }
    bool operator==(const Box&) const = default;
    // The smallest box holding both.
    Box With(const Box& b) const
    {
        if (Empty())
            return b;
        if (b.Empty())
            return *this;
        return {std::min(Left, b.Left), std::min(Top, b.Top), std::max(Right, b.Right), std::max(Bottom, b.Bottom)};
    }
    Box ClippedTo(std::int32_t width, std::int32_t height) const
    {
        return {std::max(Left, 0), std::max(Top, 0), std::min(Right, width), std::min(Bottom, height)};
    }
};

// A region known to hold every nonzero intensity of a field: a box cut by two diagonal
// bands, an octagon that fits the round glow far closer than the box alone.
struct Octagon {
    Box Bounds;
    // x + y and x − y of every pixel in it lie in Sum… and Diff… (both ends included).
    std::int32_t SumLow = 0, SumHigh = -1, DiffLow = 0, DiffHigh = -1;

    bool Empty() const { return Bounds.Empty() || SumHigh < SumLow || DiffHigh < DiffLow; }
    // The box with its own corners as the bands.
    static Octagon Around(const Box& b)
    {
        if (b.Empty())
            return {};
        return {b, b.Left + b.Top, b.Right - 1 + b.Bottom - 1, b.Left - (b.Bottom - 1), b.Right - 1 - b.Top};
    }
    // The smallest octagon of this kind holding both.
    Octagon With(const Octagon& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return {Bounds.With(o.Bounds), std::min(SumLow, o.SumLow), std::max(SumHigh, o.SumHigh),
                std::min(DiffLow, o.DiffLow), std::max(DiffHigh, o.DiffHigh)};
    }
};

namespace glow {
struct Leg;
}

class FLClass {
public:
    // Sets up a dark glow of W (rounded down to a multiple of 4) × H pixels.
    void Init(std::int32_t W, std::int32_t H);
    void Done();
    // Entry n is the colour of intensity n: black, red, orange, yellow, white.
    void BuildPalette();
    // Maps every intensity through the palette into the colour picture. Call it after
    // writing into Intensity from outside: the next Grow then takes any pixel as lit.
    void Render();
    // One frame: seed disc, ring walk, Render, and now and then the message pump.
    // Nothing of the object is touched once the pump has run.
    void Grow();

    // The part of ColorBuf that may differ from what was last shown with ShowChanged:
    // the whole picture for a new glow, after Render and after a trace run.
    Box Changed() const { return Unshown; }
    // Changed(), taken as shown: for a destination that copies the picture itself.
    Box TakeChanged() { return std::exchange(Unshown, Box{}); }
    // Copies Changed() into DestDC, whose picture at (X, Y) is this glow's as last
    // shown, and takes it as shown. A destination that lost its picture gets CopyTo.
    void ShowChanged(platform::HDC DestDC, std::int32_t X, std::int32_t Y);

    std::array<PaletteEntry, 256> Palette{};
    BMFast ColorBuf;  // 4 bytes a pixel, device-backed: B, G, R, 255
    BMFast Intensity; // 1 byte a pixel
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;

private:
    // Walks Count points along direction Index; whether it was quiet (see SideWalk.h).
    bool Walk(std::int32_t Count, std::int32_t Index, bool Skip);
    void Direction(std::int32_t Index);
    // Renders `box` and gives the octagon around its nonzero intensities.
    Octagon RenderBox(const Box& box);
    Box Whole() const { return {0, 0, Intensity.Width, Intensity.Height}; }

    std::array<std::uint32_t, 256> StoredColors{}; // the palette as colour pixels
    // Working state of one Grow: ring cursor (offsets from the centre), step, last read.
    std::int32_t px = 0, py = 0, dx = 0, dy = 0, r = 0;
    // While a ring step lies deep in the light, its sides are laid out here and walked
    // as one run at its end; null otherwise.
    glow::Leg* DeepLegs = nullptr;
    std::size_t DeepCount = 0;
    // Holds every nonzero intensity: measured at each render, grown by the walk. What
    // lies outside it is dark, and black in ColorBuf since the last render.
    Octagon Light;
    bool RenderedOnce = false;
    Box Unshown; // rendered since ShowChanged last ran
};

// State shared by the glow, the animation and the window.
// Stopped may also be set by a signal handler (the render tool's interrupt), which may
// only write a lock-free atomic; reading it costs the walk nothing, once a ring.
inline std::atomic<bool> Stopped = false;
static_assert(std::atomic<bool>::is_always_lock_free);
inline bool TraceMode = false;
inline platform::HDC TargetDC = nullptr;
inline constexpr std::int32_t OriginX = 0;
inline constexpr std::int32_t OriginY = 0;
