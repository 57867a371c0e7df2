// SPDX-License-Identifier: MIT
// The screen saver's loop, without a screen: the scale that fills a screen, how the
// glow lies on it, the pace, the cycle of new glows, the seed, and the scaled pixels.
#include "Saver.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SaverLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RandSeed = 0;
        Stopped = false;
        TraceMode = false;
    }
    void TearDown() override { SetUp(); }

    static std::uint32_t Pixel(const FLClass& glow, int x, int y)
    {
        std::uint32_t p;
        std::memcpy(&p, glow.ColorBuf.Row(y) + x * 4, 4);
        return p;
    }
    // Whether the glow's picture is `frames` frames of a plain glow of its size from `seed`.
    static bool IsCoreFrame(const FLClass& glow, std::uint32_t seed, int frames)
    {
        platform::RandSeed = seed;
        FLClass core;
        core.Init(glow.ColorBuf.Width, glow.ColorBuf.Height);
        for (int i = 0; i < frames; ++i)
            core.Grow();
        const bool same = std::memcmp(core.ColorBuf.Bits, glow.ColorBuf.Bits, std::size_t(core.ColorBuf.Size)) == 0;
        core.Done();
        return same;
    }
    // The system clock's milliseconds since midnight, UTC, as Randomize seeds from them.
    static std::uint32_t MillisecondsOfTheDay()
    {
        using namespace std::chrono;
        const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        return static_cast<std::uint32_t>(now % Day);
    }
    // Whether the glow is `frames` frames from a seed read off the clock from `from` to `to`.
    static bool IsCoreFrameSeededBetween(const FLClass& glow, std::uint32_t from, std::uint32_t to, int frames)
    {
        for (std::uint32_t ms = from;; ms = (ms + 1) % Day) {
            if (IsCoreFrame(glow, ms, frames))
                return true;
            if (ms == to)
                return false;
        }
    }
    static constexpr std::uint32_t Day = 24 * 60 * 60 * 1000;
};

TEST_F(SaverLoop, FitScaleIsTheSmallestThatFillsTheShorterSide)
{
    struct Case {
        int Width, Height, Scale;
    } cases[] = {
        {276, 252, 1},   {300, 300, 1},   {301, 300, 1},   {301, 301, 2},   {1024, 768, 3},
        {1920, 1080, 4}, {1080, 1920, 4}, {2560, 1440, 5}, {3840, 2160, 8}, {7680, 4320, 15},
        {1, 1, 1},       {0, 0, 1},       {100000, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitScale(c.Width, c.Height), c.Scale) << c.Width << " x " << c.Height;
        // The light then reaches the shorter side's ends, and one less would not.
        const int shorter = std::min(c.Width, c.Height);
        if (shorter > 0) {
            EXPECT_GE(2 * LightReach * c.Scale, shorter);
            EXPECT_LT(2 * LightReach * (c.Scale - 1), shorter);
        }
    }
}

TEST_F(SaverLoop, TheGlowCoversTheScreenCentred)
{
    struct Case {
        int Width, Height, Scale;
        SaverLayout Expected;
    } cases[] = {
        {1920, 1080, 0, {4, 480, 270, 0, 0}}, {3840, 2160, 0, {8, 480, 270, 0, 0}},
        {1024, 768, 0, {3, 344, 256, -4, 0}}, // 342 columns round up to 344: 8 pixels over
        {640, 480, 3, {3, 216, 160, -4, 0}},  // 214 ⅓ columns: 648 pixels, 8 over
        {10, 7, 4, {4, 4, 2, -3, 0}},         // 3 columns round up to 4
        {7, 7, 2, {2, 4, 4, -0, 0}},          // 8 × 8 over 7 × 7: one over, cut at the far end
        {0, 480, 0, {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const SaverLayout l = SaverLayout::For(c.Width, c.Height, c.Scale);
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height << " at scale " << c.Scale);
        EXPECT_EQ(l.Scale, c.Expected.Scale);
        EXPECT_EQ(l.GlowWidth, c.Expected.GlowWidth);
        EXPECT_EQ(l.GlowHeight, c.Expected.GlowHeight);
        EXPECT_EQ(l.OffsetX, c.Expected.OffsetX);
        EXPECT_EQ(l.OffsetY, c.Expected.OffsetY);
        if (c.Width > 0) {
            // Covered, the overhang at most a glow pixel (and the rounding to 4) a side.
            EXPECT_EQ(l.GlowWidth % 4, 0);
            EXPECT_LE(l.OffsetX, 0);
            EXPECT_GE(l.OffsetX + l.GlowWidth * l.Scale, c.Width);
            EXPECT_GE(l.OffsetY + l.GlowHeight * l.Scale, c.Height);
            EXPECT_LE(-l.OffsetX, (l.GlowWidth * l.Scale - c.Width + 1) / 2);
            EXPECT_LE(-l.OffsetY, (l.GlowHeight * l.Scale - c.Height + 1) / 2);
        }
    }
}

TEST_F(SaverLoop, GlowBlocksLandOnTheirScreenPixelsClipped)
{
    const SaverLayout l = SaverLayout::For(640, 480, 3); // offset (−4, 0)
    struct Case {
        Box Glow, Screen;
    } cases[] = {
        {{0, 0, 1, 1}, {}},           // all of it in the overhang that is cut
        {{1, 0, 2, 1}, {0, 0, 2, 3}}, // partly
        {{2, 0, 3, 1}, {2, 0, 5, 3}},
        {{214, 159, 216, 160}, {638, 477, 640, 480}}, // the last two columns, cut at the right
        {{0, 0, 216, 160}, {0, 0, 640, 480}},
        {{300, 0, 310, 10}, {}}, // beyond the screen
        {{5, 5, 5, 9}, {}},      // empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(l.OnScreen(c.Glow, 640, 480), c.Screen)
            << c.Glow.Left << "," << c.Glow.Top << " .. " << c.Glow.Right << "," << c.Glow.Bottom;
}

TEST_F(SaverLoop, FramesComeAtThePaceAndALateOneIsNotMadeUpFor)
{
    SaverOptions options;
    options.Delay = 20000;
    options.Cycle = 0;
    Saver saver(options);
    const auto t0 = SaverClock::time_point{} + 1h;
    saver.Resize(64, 48, t0);
    EXPECT_EQ(saver.Due(), t0); // the first frame at once
    saver.Step(t0);
    EXPECT_EQ(saver.Due(), t0 + 20ms);
    saver.Step(t0 + 21ms); // a millisecond late: the pace holds
    EXPECT_EQ(saver.Due(), t0 + 40ms);
    saver.Step(t0 + 100ms); // far behind: the next one now, not a burst of them
    EXPECT_EQ(saver.Due(), t0 + 100ms);
    saver.Step(t0 + 100ms);
    EXPECT_EQ(saver.Due(), t0 + 120ms);

    options.Delay = 0; // as fast as it can
    Saver fast(options);
    fast.Resize(64, 48, t0);
    fast.Step(t0 + 5ms);
    EXPECT_EQ(fast.Due(), t0 + 5ms);
}

TEST_F(SaverLoop, TheFirstGlowIsTheCoresFromTheSeed)
{
    SaverOptions options;
    options.Seed = 12345;
    Saver saver(options);
    const auto t0 = SaverClock::now();
    saver.Resize(1000, 700, t0); // scale 3: 336 × 234
    ASSERT_NE(saver.Glow(), nullptr);
    EXPECT_EQ(saver.Layout().Scale, 3);
    EXPECT_EQ(saver.Glow()->ColorBuf.Width, 336);
    EXPECT_EQ(saver.Glow()->ColorBuf.Height, 234);
    for (int i = 0; i < 30; ++i)
        saver.Step(t0);
    EXPECT_TRUE(IsCoreFrame(*saver.Glow(), 12345, 30));
}

TEST_F(SaverLoop, EachCycleStartsADarkGlowFromTheClock)
{
    SaverOptions options;
    options.Seed = 7;
    options.Cycle = 5;
    Saver saver(options);
    const auto t0 = SaverClock::now();
    saver.Resize(320, 200, t0);
    const SaverFrame first = saver.Step(t0);
    EXPECT_EQ(first.Screen, (Box{0, 0, 320, 200})); // a new glow is shown whole
    for (int i = 1; i < 50; ++i)
        saver.Step(t0 + 4s);
    EXPECT_EQ(saver.Glows(), 1);
    EXPECT_TRUE(IsCoreFrame(*saver.Glow(), 7, 50));

    // Its time over: a new glow, dark but for one frame, seeded from the clock's
    // milliseconds of the day rather than the last glow's draws.
    const std::uint32_t from = MillisecondsOfTheDay();
    const SaverFrame fresh = saver.Step(t0 + 5s);
    const std::uint32_t to = MillisecondsOfTheDay();
    EXPECT_EQ(saver.Glows(), 2);
    EXPECT_EQ(fresh.Screen, (Box{0, 0, 320, 200}));
    EXPECT_TRUE(IsCoreFrameSeededBetween(*saver.Glow(), from, to, 1)) << "from " << from << " to " << to;
    EXPECT_FALSE(IsCoreFrame(*saver.Glow(), 7, 1));
    const FLClass& glow = *saver.Glow();
    EXPECT_EQ(Pixel(glow, 0, 0) & 0xffffff, 0u);
    EXPECT_EQ(Pixel(glow, glow.CenterX, glow.CenterY) & 0xffffff, 0xffffffu); // the seed disc

    // Cycle 0: the glow stays.
    options.Cycle = 0;
    Saver still(options);
    still.Resize(320, 200, t0);
    still.Step(t0 + 24h);
    EXPECT_EQ(still.Glows(), 1);
}

TEST_F(SaverLoop, AResizeStartsADarkGlowAtTheNewSize)
{
    SaverOptions options;
    options.Seed = 1;
    Saver saver(options);
    const auto t0 = SaverClock::now();
    saver.Resize(640, 480, t0);
    saver.Step(t0);
    saver.Resize(1280, 720, t0);
    EXPECT_EQ(saver.Glows(), 2);
    EXPECT_EQ(saver.Layout().Scale, 3);
    ASSERT_NE(saver.Glow(), nullptr);
    EXPECT_EQ(saver.Glow()->ColorBuf.Width, 428);
    EXPECT_EQ(saver.Glow()->ColorBuf.Height, 240);
    EXPECT_EQ(saver.Step(t0).Screen, (Box{0, 0, 1280, 720}));
    // And an empty screen has no glow, and frames that change nothing.
    saver.Resize(0, 0, t0);
    EXPECT_EQ(saver.Glow(), nullptr);
    EXPECT_TRUE(saver.Step(t0).Screen.Empty());
}

TEST_F(SaverLoop, PaintRepeatsEachGlowPixelScaleTimesScale)
{
    SaverOptions options;
    options.Seed = 3;
    options.Scale = 3;
    Saver saver(options);
    const auto t0 = SaverClock::now();
    constexpr int W = 100, H = 62; // 36 × 21 glow pixels at (−4, 0)
    saver.Resize(W, H, t0);
    for (int i = 0; i < 25; ++i)
        saver.Step(t0);
    const FLClass& glow = *saver.Glow();
    const SaverLayout& l = saver.Layout();
    constexpr std::uint32_t Untouched = 0x12345678;
    // The whole screen, then blocks at its corners and just past them (clipped).
    const Box rects[] = {
        {0, 0, W, H},     {0, 0, 1, 1},    {W - 1, H - 1, W, H}, {-5, -5, 2, 2}, {W - 2, H - 2, W + 5, H + 5},
        {37, 10, 38, 50}, {10, 20, 11, 20}};
    for (const Box& rect : rects) {
        std::vector<std::uint32_t> screen(std::size_t(W) * H, Untouched);
        const Box in = rect.ClippedTo(W, H);
        auto* at = reinterpret_cast<std::uint8_t*>(screen.data() + std::max(in.Top, 0) * W + std::max(in.Left, 0));
        saver.Paint(rect, at, W * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= in.Left && x < in.Right && y >= in.Top && y < in.Bottom && !in.Empty();
                const std::uint32_t expected =
                    inside ? Pixel(glow, (x - l.OffsetX) / l.Scale, (y - l.OffsetY) / l.Scale) : Untouched;
                ASSERT_EQ(screen[std::size_t(y) * W + x], expected)
                    << "at " << x << ", " << y << " painting " << rect.Left << "," << rect.Top << " .. " << rect.Right
                    << "," << rect.Bottom;
            }
    }
}

TEST_F(SaverLoop, CountsAreReadWhole)
{
    struct Case {
        const char* Text;
        std::int64_t Max;
        std::optional<std::int64_t> Value;
    } cases[] = {
        {"0", 10, 0},
        {"16667", 10'000'000, 16667},
        {"10", 10, 10},
        {"11", 10, std::nullopt},
        {"", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {"1x", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"4294967295", 0xffffffffLL, 4294967295LL},
        {"99999999999999999999", 0xffffffffLL, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCount(c.Text, c.Max), c.Value) << "'" << c.Text << "'";
}

} // namespace
