// SPDX-License-Identifier: MIT
// The glow's fast ring walk against the plain one, frame after frame.
#include "ReferenceGrow.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
    std::int32_t w, h;
    std::uint32_t seed;
    int frames;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.w << "x" << c.h << " seed " << c.seed;
}

class GrowMatchesReference : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        TraceMode = false;
        Stopped = false;
        platform::RandSeed = 0;
    }

    // Runs one frame of each from the same seed; both must leave the same field and seed.
    static void Compare(FLClass& glow, BMFast& reference, int frame)
    {
        const std::uint32_t seed = platform::RandSeed;
        glow.Grow();
        const std::uint32_t after = platform::RandSeed;
        platform::RandSeed = seed;
        ReferenceGrow(reference, TraceMode, Stopped);
        ASSERT_EQ(platform::RandSeed, after) << "frame " << frame << ": draws differ";
        ASSERT_EQ(std::memcmp(glow.Intensity.Bits, reference.Bits, reference.Size), 0)
            << "frame " << frame << ": fields differ";
    }
};

} // namespace

TEST_P(GrowMatchesReference, FramesAndTraceAreIdentical)
{
    const Case c = GetParam();
    FLClass glow;
    glow.Init(c.w, c.h);
    BMFast reference;
    reference.Init(c.w, c.h, 1);
    ASSERT_TRUE(glow.Intensity.Ready && reference.Ready);

    platform::RandSeed = c.seed;
    for (int frame = 1; frame <= c.frames; ++frame)
        ASSERT_NO_FATAL_FAILURE(Compare(glow, reference, frame));

    Stopped = true; // a frame cut short after its first ring step
    ASSERT_NO_FATAL_FAILURE(Compare(glow, reference, c.frames + 1));
    Stopped = false;

    TraceMode = true; // and the trace run painted over the grown field
    ASSERT_NO_FATAL_FAILURE(Compare(glow, reference, c.frames + 2));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrowMatchesReference,
                         ::testing::Values(Case{252, 252, 0, 400}, Case{252, 252, 0xDEADBEEF, 100}, Case{4, 1, 7, 50},
                                           Case{4, 4, 0, 50}, Case{8, 8, 1, 80}, Case{12, 9, 2, 80},
                                           Case{13, 11, 3, 80}, Case{16, 15, 4, 80}, Case{3000, 8, 5, 30},
                                           Case{8, 3000, 6, 30}, Case{64, 200, 7, 120}, Case{201, 57, 8, 120},
                                           Case{1008, 1008, 9, 12}),
                         [](const auto& param) {
                             const Case& c = param.param;
                             return std::to_string(c.w) + "x" + std::to_string(c.h) + "_seed" + std::to_string(c.seed);
                         });
