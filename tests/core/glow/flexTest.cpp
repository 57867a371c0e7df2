// SPDX-License-Identifier: MIT
#include "glow/flex.h"

#include "MemorySurface.h"
#include "ReferenceGrow.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Each test starts from the program's own start state.
class Glow : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RandSeed = 0;
        Stopped = false;
        TraceMode = false;
        TargetDC = nullptr;
        platform::SetMessagePump(nullptr);
    }
    void TearDown() override { SetUp(); }

    static std::uint8_t At(const FLClass& g, int x, int y) { return g.Intensity.Row(y)[x]; }

    // Largest Chebyshev distance from the centre of a pixel that is not dark.
    static int Reach(const FLClass& g)
    {
        int reach = -1;
        for (int y = 0; y < g.Intensity.Height; ++y)
            for (int x = 0; x < g.Intensity.Width; ++x)
                if (At(g, x, y))
                    reach = std::max({reach, std::abs(x - g.CenterX), std::abs(y - g.CenterY)});
        return reach;
    }

    static std::uint64_t Hash(const BMFast& bm)
    {
        std::uint64_t h = 14695981039346656037u; // FNV-1a
        for (std::int32_t i = 0; i < bm.Size; ++i)
            h = (h ^ bm.Bits[i]) * 1099511628211u;
        return h;
    }
};

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

} // namespace

TEST_F(Glow, PaletteRunsFromBlackThroughRedAndYellowToWhite)
{
    struct Entry {
        int n;
        Rgb rgb;
    };
    const Entry table[] = {
        {0, {0, 0, 0}},         {15, {0, 15, 0}},     {16, {4, 16, 0}},      {33, {74, 33, 0}},
        {64, {173, 64, 0}},     {113, {250, 113, 0}}, {123, {254, 123, 0}},  {127, {255, 127, 0}},
        {191, {255, 191, 0}},   {192, {255, 192, 5}}, {200, {255, 200, 55}}, {224, {255, 224, 184}},
        {255, {255, 255, 255}},
    };
    FLClass g;
    g.BuildPalette();
    for (const Entry& e : table) {
        const PaletteEntry& p = g.Palette[e.n];
        EXPECT_EQ((Rgb{p.Red, p.Green, p.Blue}), e.rgb) << "intensity " << e.n;
    }
}

TEST_F(Glow, InitSetsUpTwoDarkBuffersOfOneSize)
{
    // Memory a lit glow has just given back, and a lit glow set up again, start dark too.
    auto lit = std::make_unique<FLClass>();
    lit->Init(250, 250);
    for (int i = 0; i < 5; ++i)
        lit->Grow();
    lit->Done();
    lit.reset();
    FLClass again;
    again.Init(250, 250);
    for (int i = 0; i < 5; ++i)
        again.Grow();

    FLClass fresh;
    for (FLClass* g : {&fresh, &again}) {
        g->Init(250, 250);
        ASSERT_TRUE(g->ColorBuf.Ready && g->Intensity.Ready);
        EXPECT_EQ(g->ColorBuf.Width, 248);
        EXPECT_EQ(g->ColorBuf.Height, 250);
        EXPECT_EQ(g->Intensity.Width, 248);
        EXPECT_EQ(g->Intensity.Height, 250);
        EXPECT_EQ(g->ColorBuf.BytesPerPixel, 4);
        EXPECT_EQ(g->Intensity.BytesPerPixel, 1);
        EXPECT_NE(g->ColorBuf.DC, nullptr);
        EXPECT_EQ(g->Intensity.DC, nullptr);
        int bright = 0;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 248; ++x) {
                const std::uint8_t* colour = std::as_const(g->ColorBuf).Row(y) + 4 * x;
                bright += At(*g, x, y) != 0 || colour[0] != 0 || colour[1] != 0 || colour[2] != 0;
            }
        EXPECT_EQ(bright, 0) << (g == &fresh ? "fresh" : "set up again");
        g->Done();
        EXPECT_FALSE(g->ColorBuf.Ready || g->Intensity.Ready);
    }
}

TEST_F(Glow, RenderMapsEveryIntensityThroughThePalette)
{
    FLClass g;
    g.Init(252, 252);
    g.Render();
    for (std::int32_t i = 0; i < g.ColorBuf.Size; i += 4)
        ASSERT_EQ(std::memcmp(g.ColorBuf.Bits + i, "\0\0\0\xFF", 4), 0) << "byte " << i;

    // One pixel of every intensity, at scattered places.
    for (int n = 0; n < 256; ++n)
        g.Intensity.SetPixel8(n % 251, n * 7 % 252, n);
    g.Render();
    for (int n = 0; n < 256; ++n) {
        const std::uint8_t* p = g.ColorBuf.Row(n * 7 % 252) + (n % 251) * 4;
        const PaletteEntry& e = g.Palette[n];
        EXPECT_EQ((Rgb{p[2], p[1], p[0]}), (Rgb{e.Red, e.Green, e.Blue})) << "intensity " << n;
        EXPECT_EQ(p[3], 255);
        if (n <= 15) {
            EXPECT_EQ(p[0] | p[2], 0) << "intensity " << n;
        }
    }
}

#ifndef NDEBUG
TEST_F(Glow, RenderingBetweenPicturesOfTwoSizesIsAContractViolation)
{
    FLClass g;
    g.Init(16, 8);
    g.Intensity.Init(12, 8, 1);
    EXPECT_DEATH(g.Render(), "");
}
#endif

TEST_F(Glow, CentreAndLimitFollowTheFieldSize)
{
    struct Case {
        std::int32_t w, h, cx, cy;
    };
    const Case cases[] = {{252, 252, 126, 126}, {252, 251, 126, 126}, {252, 253, 126, 126},
                          {8, 7, 4, 4},         {8, 9, 4, 4},         {13, 11, 6, 6}};
    for (const Case& c : cases) {
        FLClass g;
        g.Init(c.w, c.h);
        Stopped = true; // one ring step is enough
        g.Grow();
        EXPECT_EQ(g.CenterX, c.cx) << c.w << " x " << c.h;
        EXPECT_EQ(g.CenterY, c.cy) << c.w << " x " << c.h;
    }
}

TEST_F(Glow, TraceCoversEverythingButTheCentralBlock)
{
    FLClass g;
    g.Init(252, 252);
    platform::MemorySurface screen(276, 252);
    TargetDC = &screen;
    TraceMode = true;
    g.Grow();

    EXPECT_EQ(screen.Received, 123); // one picture a ring step, L = 4 … 126
    int dark = 0;
    for (int y = 0; y < 252; ++y)
        for (int x = 0; x < 252; ++x) {
            if (At(g, x, y) == 255)
                continue;
            ++dark;
            EXPECT_EQ(At(g, x, y), 0);
            EXPECT_TRUE(x - 126 >= -5 && x - 126 <= 4 && y - 126 >= -5 && y - 126 <= 4)
                << "unpainted at offset " << x - 126 << ", " << y - 126;
        }
    EXPECT_EQ(dark, 76);
    EXPECT_EQ(screen.Pixel(0, 0), 0xFFFFFFFFu); // white, shown on screen
    EXPECT_EQ(screen.Pixel(126, 126), 0xFF000000u);
}

TEST_F(Glow, FirstRingStepPaintsTwoOctagonalRings)
{
    FLClass g;
    g.Init(64, 64);
    TraceMode = true;
    Stopped = true; // the first ring step is always made, and only it
    g.Grow();

    // Offsets from (centre − ½, centre − ½): the first ring is the 28-point octagon with
    // sides at x = 5, x = −6, y = 5, y = −6; the second lies one pixel further out, its
    // diagonal sides two pixels thick.
    int first = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double u = std::abs(x - g.CenterX + 0.5), v = std::abs(y - g.CenterY + 0.5);
            const double side = std::max(u, v), diagonal = u + v;
            const bool ring1 = side <= 5.5 && diagonal <= 7 && (side == 5.5 || diagonal == 7);
            const bool ring2 = side <= 6.5 && diagonal <= 9 && !(side <= 5.5 && diagonal <= 7);
            first += ring1;
            EXPECT_EQ(At(g, x, y), ring1 || ring2 ? 255 : 0) << "offset " << x - g.CenterX << ", " << y - g.CenterY;
        }
    EXPECT_EQ(first, 28);
}

TEST_F(Glow, FramesArePureFunctionsOfSizeAndSeed)
{
    // The same glow twice, frame for frame from the same seeds: one grown after itself,
    // the other after other glows of other sizes and seeds, a trace run and a cut-short
    // frame. State left behind by any of them would show as a difference.
    // 8 × 100 begins its rings outside the field, where the last read carries over.
    for (auto [w, h] : {std::pair{100, 60}, {8, 100}}) {
        FLClass others[2];
        others[0].Init(252, 252);
        others[1].Init(12, 9);
        for (const std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " seed " << seed);
            FLClass alone, mixed;
            alone.Init(w, h);
            mixed.Init(w, h);
            std::uint32_t seedAlone = seed, seedMixed = seed;
            for (int i = 0; i < 30; ++i) {
                platform::RandSeed = seedAlone;
                alone.Grow();
                seedAlone = platform::RandSeed;

                platform::RandSeed = seed * 2654435761u + std::uint32_t(i);
                TraceMode = i % 5 == 4;
                Stopped = i % 7 == 3;
                others[i % 2].Grow();
                TraceMode = Stopped = false;

                platform::RandSeed = seedMixed;
                mixed.Grow();
                seedMixed = platform::RandSeed;
                ASSERT_EQ(seedMixed, seedAlone) << "frame " << i;
                ASSERT_EQ(std::memcmp(alone.Intensity.Bits, mixed.Intensity.Bits, alone.Intensity.Size), 0)
                    << "frame " << i;
                ASSERT_EQ(std::memcmp(alone.ColorBuf.Bits, mixed.ColorBuf.Bits, alone.ColorBuf.Size), 0)
                    << "frame " << i;
            }
        }
    }
}

TEST_F(Glow, KnownFramesFromSeedZero)
{
    // Fingerprints of the 252 × 252 glow the window shows first; any change to the
    // ring walk, the draws or the palette changes them.
    FLClass g;
    g.Init(252, 252);
    const std::pair<int, std::uint64_t> frames[] = {
        {1, 10849459494495621345u},
        {40, 3876723923043140006u},
        {300, 10861788357994209582u},
    };
    int done = 0;
    for (auto [frame, hash] : frames) {
        while (done < frame) {
            g.Grow();
            ++done;
        }
        EXPECT_EQ(Hash(g.ColorBuf), hash) << "frame " << frame;
    }
}

TEST_F(Glow, GlowSpreadsOutwardFrameByFrame)
{
    FLClass g;
    g.Init(252, 252);
    g.Grow();
    const int first = Reach(g);
    EXPECT_GE(first, 7); // the seed disc at least
    EXPECT_LE(first, 16);
    int reach = first;
    for (int i = 1; i < 60; ++i)
        g.Grow();
    EXPECT_GT(Reach(g), reach);
    EXPECT_EQ(Reach(g), 126); // rays have reached the edges
}

TEST_F(Glow, StoppedEndsTheWalkAfterTheFirstRingStep)
{
    FLClass g;
    g.Init(252, 252);
    Stopped = true;
    g.Grow();
    EXPECT_LE(Reach(g), 8);
}

namespace {
int Pumped = 0;
FLClass* Victim = nullptr;
} // namespace

TEST_F(Glow, PumpRunsInAboutOneFrameInFour)
{
    Pumped = 0;
    platform::SetMessagePump([] { ++Pumped; });
    FLClass g;
    g.Init(32, 32);
    for (int i = 0; i < 400; ++i)
        g.Grow();
    EXPECT_GT(Pumped, 70);
    EXPECT_LT(Pumped, 130);

    Pumped = 0;
    TraceMode = true; // a trace run processes no messages
    g.Grow();
    EXPECT_EQ(Pumped, 0);
}

TEST_F(Glow, AGlowFreedInsideThePumpIsNotTouchedAgain)
{
    Victim = new FLClass;
    Victim->Init(64, 64);
    platform::SetMessagePump([] {
        Victim->Done();
        delete Victim;
        Victim = nullptr;
    });
    for (int i = 0; i < 100 && Victim; ++i)
        Victim->Grow(); // the sanitizers catch any use after free here
    EXPECT_EQ(Victim, nullptr);
}

TEST_F(Glow, FieldsOfEverySmallAndOddSizeGrowAndTrace)
{
    // Each field traced while dark, then grown: what the plain walk paints and draws, and
    // a trace shows a picture after every ring step. Fields narrower than the first ring
    // see none of it in their pixels, only in the draws and the pictures.
    const std::pair<int, int> sizes[] = {{4, 1},    {4, 2},    {5, 5},   {8, 8},  {12, 9},
                                         {3000, 8}, {8, 3000}, {16, 15}, {20, 7}, {4, 40}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        FLClass g;
        g.Init(w, h);
        BMFast plain;
        plain.Init(w, h, 1);
        ASSERT_TRUE(g.ColorBuf.Ready && plain.Ready);
        const auto same = [&] { return std::memcmp(g.Intensity.Bits, plain.Bits, std::size_t(plain.Size)) == 0; };

        platform::MemorySurface screen(g.ColorBuf.Width, g.ColorBuf.Height);
        TargetDC = &screen;
        const std::uint32_t seed = platform::RandSeed;
        TraceMode = true;
        g.Grow();
        ReferenceGrow(plain, true, false);
        TraceMode = false;
        const int limit = std::min(g.Intensity.Width / 2, g.Intensity.Height / 2);
        EXPECT_EQ(screen.Received, std::max(1, limit - 3)); // ring sizes 4 … limit
        EXPECT_EQ(platform::RandSeed, seed);                // a trace draws nothing
        ASSERT_TRUE(same());
        for (int y = 0; y < screen.Height; ++y)
            for (int x = 0; x < screen.Width; ++x)
                ASSERT_EQ(screen.Pixel(x, y), At(g, x, y) == 255 ? 0xFFFFFFFFu : 0xFF000000u) << x << ", " << y;

        for (int frame = 1; frame <= 20; ++frame) {
            const std::uint32_t before = platform::RandSeed;
            g.Grow();
            const std::uint32_t after = platform::RandSeed;
            platform::RandSeed = before;
            ReferenceGrow(plain, false, false);
            ASSERT_EQ(platform::RandSeed, after) << "frame " << frame << ": draws differ";
            ASSERT_TRUE(same()) << "frame " << frame;
        }
    }
}

TEST_F(Glow, AGlowWithoutStorageDoesNothing)
{
    for (auto [w, h] : {std::pair{3, 3}, {0, 252}, {252, -1}, {INT32_MAX, INT32_MAX}}) {
        FLClass g;
        g.Init(w, h);
        EXPECT_FALSE(g.ColorBuf.Ready);
        EXPECT_FALSE(g.Intensity.Ready);
        const std::uint32_t seed = platform::RandSeed;
        g.Grow();
        g.Render();
        EXPECT_EQ(platform::RandSeed, seed); // not a single draw
        g.Done();
    }
}
