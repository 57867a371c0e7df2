// SPDX-License-Identifier: MIT
// When each frame of an animation is shown, in the ticks its format counts in (GIF's
// hundredths, WebP's and our APNG's thousandths of a second). Frame n starts at n ÷ fps
// seconds rounded to the nearest tick, and lasts until the next one starts: the
// rounding is never summed, so N frames last N ÷ fps seconds to the tick.
#pragma once

#include <cstdint>

// The tick at which frame `frame` (0 for the first) starts; halves round up.
constexpr std::int64_t FrameStart(std::int64_t frame, std::int32_t fps, std::int32_t ticksPerSecond)
{
    return (2 * frame * ticksPerSecond + fps) / (2 * std::int64_t{fps});
}

// How many ticks frame `frame` is shown.
constexpr std::int64_t FrameTicks(std::int64_t frame, std::int32_t fps, std::int32_t ticksPerSecond)
{
    return FrameStart(frame + 1, fps, ticksPerSecond) - FrameStart(frame, fps, ticksPerSecond);
}
