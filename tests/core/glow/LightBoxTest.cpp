// SPDX-License-Identifier: MIT
// The glow against the plain walk on fields where its light box matters: fields
// larger than the light's reach, tall and wide ones, and ones whose edges clip it.
//
// The plain walk visits every pixel of the rings, which on a 4K field takes about a
// second a frame; there the glow grows every frame and the plain walk repeats the
// frame from the glow's own field and seed at chosen frames (every frame at first,
// while the light spreads, then spaced out to the last). Every frame the window side
// is kept up to date by copying only what the glow reports changed; at each of those
// frames the picture must be exactly its field through the palette, and the screen
// exactly the picture.
#include "ReferenceGrow.h"

#include "MemorySurface.h"
#include "glow/flex.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    std::int32_t w, h;
    std::uint32_t seed;
    int frames;
    int every;         // the plain walk repeats frames 1 … 8, every `every`-th, and the last
    bool trace = true; // a trace run at the end (on 4K it renders 1600 whole pictures)
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.w << "x" << c.h << " seed " << c.seed << ", " << c.frames << " frames";
}

class LightBox : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        platform::RandSeed = 0;
        Stopped = false;
        TraceMode = false;
        platform::SetMessagePump(nullptr);
    }
    void TearDown() override { SetUp(); }

    // The glow's frame from its field and seed, and the plain walk's from the same.
    static void CompareFrame(FLClass& glow, BMFast& reference, int frame)
    {
        std::memcpy(reference.Bits, glow.Intensity.Bits, std::size_t(reference.Size));
        const std::uint32_t seed = platform::RandSeed;
        glow.Grow();
        const std::uint32_t after = platform::RandSeed;
        platform::RandSeed = seed;
        ReferenceGrow(reference, TraceMode, Stopped);
        ASSERT_EQ(platform::RandSeed, after) << "frame " << frame << ": draws differ";
        ASSERT_EQ(std::memcmp(glow.Intensity.Bits, reference.Bits, std::size_t(reference.Size)), 0)
            << "frame " << frame << ": fields differ";
    }

    // The picture is the field through the palette, and the screen is the picture.
    static void ComparePictures(const FLClass& glow, const platform::MemorySurface& screen, int frame)
    {
        const BMFast& field = glow.Intensity;
        std::vector<std::uint8_t> rendered(std::size_t(field.Width) * 4);
        for (std::int32_t y = 0; y < field.Height; ++y) {
            const std::uint8_t* in = field.Row(y);
            for (std::int32_t x = 0; x < field.Width; ++x) {
                const PaletteEntry& c = glow.Palette[in[x]];
                const std::uint8_t pixel[4] = {c.Blue, c.Green, c.Red, 255};
                std::memcpy(&rendered[std::size_t(x) * 4], pixel, 4);
            }
            ASSERT_EQ(std::memcmp(glow.ColorBuf.Row(y), rendered.data(), rendered.size()), 0)
                << "frame " << frame << ": row " << y << " is not its field rendered";
            ASSERT_EQ(std::memcmp(screen.Row(y), rendered.data(), rendered.size()), 0)
                << "frame " << frame << ": row " << y << " differs on screen";
        }
    }
};

} // namespace

TEST_P(LightBox, FramesMatchThePlainWalkAndTheScreenThePicture)
{
    const Case c = GetParam();
    FLClass glow;
    glow.Init(c.w, c.h);
    BMFast reference;
    reference.Init(c.w, c.h, 1);
    ASSERT_TRUE(glow.Intensity.Ready && reference.Ready);
    platform::MemorySurface screen(glow.ColorBuf.Width, glow.ColorBuf.Height);
    screen.Fill(0x12345678); // not a picture the glow makes: the first frame covers it

    platform::RandSeed = c.seed;
    for (int frame = 1; frame <= c.frames; ++frame) {
        const bool compare = frame <= 8 || frame % c.every == 0 || frame == c.frames;
        if (compare) {
            ASSERT_NO_FATAL_FAILURE(CompareFrame(glow, reference, frame));
        } else {
            glow.Grow();
        }
        glow.ShowChanged(&screen, 0, 0);
        if (compare) {
            ASSERT_NO_FATAL_FAILURE(ComparePictures(glow, screen, frame));
        }
    }

    Stopped = true; // a frame cut short after its first ring step
    ASSERT_NO_FATAL_FAILURE(CompareFrame(glow, reference, c.frames + 1));
    Stopped = false;
    if (!c.trace)
        return;

    TraceMode = true; // and a trace run over the grown field, shown whole
    ASSERT_NO_FATAL_FAILURE(CompareFrame(glow, reference, c.frames + 2));
    glow.ShowChanged(&screen, 0, 0);
    ASSERT_NO_FATAL_FAILURE(ComparePictures(glow, screen, c.frames + 2));
}

// Steady light reaches about 150 pixels from the centre.
INSTANTIATE_TEST_SUITE_P(Sizes, LightBox,
                         ::testing::Values(Case{1920, 1080, 0, 400, 50}, Case{3840, 2160, 0, 1200, 300, false},
                                           Case{1922, 1081, 11, 150, 50}, // width rounded, odd height
                                           Case{160, 1200, 12, 300, 1},   // tall
                                           Case{1200, 160, 13, 300, 1},   // wide
                                           Case{200, 700, 14, 250, 1},    // clipped left and right
                                           Case{700, 200, 15, 250, 1},    // clipped above and below
                                           Case{240, 240, 16, 250, 1},    // clipped all round
                                           Case{40, 37, 0, 60, 1},        // lit to the corners along the edges
                                           Case{296, 296, 18, 300, 1},    // its edge at the light's reach
                                           Case{400, 400, 17, 300, 5}),   // just holding it
                         [](const auto& param) {
                             const Case& c = param.param;
                             return std::to_string(c.w) + "x" + std::to_string(c.h);
                         });

TEST_F(LightBox, ChangedIsTheWholePictureWhenNewOrRenderedElseWhatGrewSinceShown)
{
    FLClass glow;
    glow.Init(1008, 1008);
    const Box whole{0, 0, 1008, 1008};
    platform::MemorySurface screen(1008, 1008);
    EXPECT_EQ(glow.Changed(), whole); // a new glow has never been shown

    glow.ShowChanged(&screen, 0, 0);
    EXPECT_EQ(screen.Received, 1);
    EXPECT_TRUE(glow.Changed().Empty());
    glow.ShowChanged(&screen, 0, 0); // nothing to copy
    EXPECT_EQ(screen.Received, 1);

    for (int i = 0; i < 3; ++i)
        glow.Grow();
    const Box grown = glow.Changed(); // the first frame renders all, and is not shown yet
    EXPECT_EQ(grown, whole);
    glow.ShowChanged(&screen, 0, 0);
    glow.Grow();
    const Box light = glow.Changed(); // only about the seed disc so far
    EXPECT_FALSE(light.Empty());
    EXPECT_LT(light.Width(), 100);
    EXPECT_LT(light.Height(), 100);
    EXPECT_TRUE(light.Left <= glow.CenterX && glow.CenterX < light.Right);
    EXPECT_TRUE(light.Top <= glow.CenterY && glow.CenterY < light.Bottom);

    glow.ShowChanged(&screen, 0, 0);
    glow.Render();
    EXPECT_EQ(glow.Changed(), whole);
}
