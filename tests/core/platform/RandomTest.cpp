// SPDX-License-Identifier: MIT
#include "platform/Random.h"

#include <gtest/gtest.h>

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

TEST(Random, RandomizeSeedsWithMillisecondsOfTheDay)
{
    platform::Randomize();
    EXPECT_LT(RandSeed, 24u * 60 * 60 * 1000);
}
