// SPDX-License-Identifier: MIT
// The deep ring step against the ring walk itself: a trace run paints every point of
// the rings, one ring step a copy, so each step's points are known exactly. Whenever
// the walk takes a ring step as deep in an octagon, every point of it and every pixel
// a point may write must lie inside; the tightest such octagon, one pixel narrower on
// any of its eight sides, must not be taken.
#include "glow/SideWalk.h"

#include "glow/flex.h"
#include "platform/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Receives the trace run's picture after each ring step and keeps the octagon around
// the points that step painted.
class RingSteps final : public platform::DeviceContext {
public:
    RingSteps(std::int32_t w, std::int32_t h) : Width(w), Height(h), Seen(std::size_t(w) * std::size_t(h)) {}

    void Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block) override
    {
        ASSERT_TRUE(x == 0 && y == 0 && block.Width == Width && block.Height == Height);
        constexpr int big = std::numeric_limits<int>::max() / 4;
        Octagon o{{big, big, -big, -big}, big, -big, big, -big};
        for (std::int32_t row = 0; row < Height; ++row)
            for (std::int32_t col = 0; col < Width; ++col) {
                std::uint32_t pixel;
                std::memcpy(&pixel, block.Row(row) + 4 * col, 4);
                std::uint8_t& seen = Seen[std::size_t(row) * std::size_t(Width) + std::size_t(col)];
                if (pixel == White && !seen) {
                    seen = 1;
                    o.Bounds = o.Bounds.With({col, row, col + 1, row + 1});
                    o.SumLow = std::min(o.SumLow, col + row);
                    o.SumHigh = std::max(o.SumHigh, col + row);
                    o.DiffLow = std::min(o.DiffLow, col - row);
                    o.DiffHigh = std::max(o.DiffHigh, col - row);
                }
            }
        Steps.push_back(o);
    }

    std::uint32_t White = 0;
    std::vector<Octagon> Steps; // ring step L = 4 + index
private:
    std::int32_t Width, Height;
    std::vector<std::uint8_t> Seen;
};

} // namespace

TEST(SideWalk, ARingStepIsDeepOnlyInAnOctagonHoldingAllItsPointsAndTheirReach)
{
    constexpr std::int32_t size = 400, reach = 2;
    FLClass glow;
    glow.Init(size, size);
    RingSteps steps(size, size);
    const PaletteEntry& w = glow.Palette[255];
    const std::uint8_t white[4] = {w.Blue, w.Green, w.Red, 255};
    std::memcpy(&steps.White, white, 4);
    platform::SetMessagePump(nullptr);
    TargetDC = &steps;
    TraceMode = true;
    glow.Grow();
    TraceMode = false;
    TargetDC = nullptr;
    ASSERT_EQ(steps.Steps.size(), std::size_t(size / 2 - 3)); // L = 4 … 200

    int checked = 0; // the ring steps that lie wholly in the field

    for (std::size_t i = 0; i < steps.Steps.size(); ++i) {
        const std::int32_t L = std::int32_t(i) + 4;
        SCOPED_TRACE("ring step " + std::to_string(L));
        Octagon tight = steps.Steps[i];
        // The points and every pixel within reach of them.
        tight.Bounds = {tight.Bounds.Left - reach, tight.Bounds.Top - reach, tight.Bounds.Right + reach,
                        tight.Bounds.Bottom + reach};
        tight.SumLow -= 2 * reach;
        tight.SumHigh += 2 * reach;
        tight.DiffLow -= 2 * reach;
        tight.DiffHigh += 2 * reach;
        const bool insideField = tight.Bounds.Left >= 0 && tight.Bounds.Top >= 0 && tight.Bounds.Right <= size
                                 && tight.Bounds.Bottom <= size;
        if (!insideField)
            break;
        ++checked;
        // With room to spare the ring step is deep …
        Octagon roomy = tight;
        roomy.Bounds = {roomy.Bounds.Left - 4, roomy.Bounds.Top - 4, roomy.Bounds.Right + 4, roomy.Bounds.Bottom + 4};
        roomy.SumLow -= 8;
        roomy.SumHigh += 8;
        roomy.DiffLow -= 8;
        roomy.DiffHigh += 8;
        EXPECT_TRUE(glow::RingDeepIn(roomy, glow.CenterX, glow.CenterY, L));
        // … but not when any one side of it misses a point or a pixel one may write.
        for (int side = 0; side < 8; ++side) {
            Octagon narrower = roomy;
            switch (side) {
            case 0: narrower.Bounds.Left = tight.Bounds.Left + 1; break;
            case 1: narrower.Bounds.Top = tight.Bounds.Top + 1; break;
            case 2: narrower.Bounds.Right = tight.Bounds.Right - 1; break;
            case 3: narrower.Bounds.Bottom = tight.Bounds.Bottom - 1; break;
            case 4: narrower.SumLow = tight.SumLow + 1; break;
            case 5: narrower.SumHigh = tight.SumHigh - 1; break;
            case 6: narrower.DiffLow = tight.DiffLow + 1; break;
            case 7: narrower.DiffHigh = tight.DiffHigh - 1; break;
            }
            EXPECT_FALSE(glow::RingDeepIn(narrower, glow.CenterX, glow.CenterY, L)) << "narrower on side " << side;
        }
    }
    EXPECT_GT(checked, 120);
}
