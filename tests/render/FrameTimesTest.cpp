// SPDX-License-Identifier: MIT
// The frames' times: each frame lasts until the next one starts, so the rounding of
// one is never added to the next.
#include "FrameTimes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FrameTimes, EachFrameLastsFromItsRoundedStartToTheNextOnes)
{
    struct Case {
        std::int32_t fps, ticks;
        std::vector<std::int64_t> delays; // the first frames'
    };
    const Case cases[] = {
        {30, 100, {3, 4, 3, 3, 4, 3}}, // 3.33 hundredths: 20.0 s for 600 frames, not 18
        {24, 100, {4, 4, 5, 4, 4, 4, 4, 4}},
        {25, 100, {4, 4, 4, 4}},
        {50, 100, {2, 2, 2, 2}},
        {40, 100, {3, 2, 3, 2}}, // 2.5: a half rounds up, then the rest follows
        {7, 100, {14, 15, 14, 14, 14, 15, 14}},
        {1, 100, {100, 100}},
        {100, 100, {1, 1, 1}},
        {30, 1000, {33, 34, 33, 33, 34, 33}},
        {24, 1000, {42, 41, 42, 42, 41, 42}},
        {60, 1000, {17, 16, 17, 17, 16, 17}},
        {3, 1000, {333, 334, 333}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps in 1/" + std::to_string(c.ticks) + " s");
        std::vector<std::int64_t> delays;
        for (std::size_t n = 0; n < c.delays.size(); ++n)
            delays.push_back(FrameTicks(std::int64_t(n), c.fps, c.ticks));
        EXPECT_EQ(delays, c.delays);
    }
}

TEST(FrameTimes, NFramesLastNOverFpsSecondsToTheTick)
{
    struct Case {
        std::int64_t frames;
        std::int32_t fps, ticks;
        std::int64_t total;
    };
    const Case cases[] = {
        {600, 30, 100, 2000},
        {600, 24, 100, 2500},
        {600, 25, 100, 2400},
        {600, 50, 100, 1200},
        {600, 30, 1000, 20000},
        {600, 24, 1000, 25000},
        {7, 3, 100, 233},
        {1, 1, 1000, 1000},
        // A run as long as the tool takes: no overflow, no drift.
        {2147483647, 100, 1000, 21474836470},
        {2147483647, 7, 100, 30678337814},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.fps) + " fps");
        std::int64_t sum = 0;
        if (c.frames <= 600)
            for (std::int64_t n = 0; n < c.frames; ++n)
                sum += FrameTicks(n, c.fps, c.ticks);
        else
            sum = FrameStart(c.frames, c.fps, c.ticks) - FrameStart(0, c.fps, c.ticks);
        EXPECT_EQ(sum, c.total);
        EXPECT_EQ(FrameStart(0, c.fps, c.ticks), 0);
    }
}
