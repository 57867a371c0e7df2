// SPDX-License-Identifier: MIT
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using platform::Random;
using platform::RandSeed;

TEST(Random, FollowsTheSeedSequenceFromZero)
{
    struct Draw {
        std::int32_t n;
        std::uint32_t seedAfter;
        std::int32_t result;
    };
    // seed ← seed × 134775813 + 1, result = upper half of seed × n.
    const Draw draws[] = {
        {1, 1, 0},
        {3, 134775814, 0},
        {4, 3698175007u, 3},
        {5, 870078620, 1},
        {6, 1172187917, 1},
        {100, 2884733762u, 67},
        {2147483647, 1368768587, 684384293},
    };
    RandSeed = 0;
    for (const Draw& d : draws) {
        EXPECT_EQ(Random(d.n), d.result) << "n = " << d.n;
        EXPECT_EQ(RandSeed, d.seedAfter);
    }
}

TEST(Random, WrapsTheSeedAndStaysBelowN)
{
    RandSeed = 0xFFFFFFFFu;
    EXPECT_EQ(Random(6), 5);
    EXPECT_EQ(RandSeed, 4160191484u);

    RandSeed = 12345;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t v = Random(3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
    }
    EXPECT_EQ(RandSeed, 917411121u);
}

namespace {

// The system clock's milliseconds since midnight, UTC.
std::uint32_t MillisecondsOfTheDay()
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(now % (24 * 60 * 60 * 1000));
}

} // namespace

TEST(Random, RandomizeSeedsWithMillisecondsOfTheDay)
{
    // A seed no time of day can be, so a Randomize that left it would be seen.
    RandSeed = 0xFFFFFFFFu;
    const std::uint32_t before = MillisecondsOfTheDay();
    platform::Randomize();
    const std::uint32_t after = MillisecondsOfTheDay();
    // Between the two readings; across midnight the window wraps to 0.
    if (before <= after) {
        EXPECT_GE(RandSeed, before);
        EXPECT_LE(RandSeed, after);
    } else {
        EXPECT_TRUE(RandSeed >= before || RandSeed <= after) << RandSeed;
    }
}
