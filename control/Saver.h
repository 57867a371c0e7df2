// SPDX-License-Identifier: MIT
// The screen saver: a second loop over the same glow, beside the window's animation
// control and free of any toolkit. It paces the frames by the clock, starts a new
// dark glow, seeded from the clock, every so often so that the burst is seen again,
// and lays the glow over the whole screen, each glow pixel N × N screen pixels. The
// front ends (the xscreensaver hack, nivra.scr) only say where it draws and when.
#pragma once

#include "glow/flex.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

using SaverClock = std::chrono::steady_clock;

// About 60 frames a second.
inline constexpr std::int64_t DefaultDelay = 16667;
inline constexpr std::int64_t DefaultCycle = 20;
// How far from its centre the grown glow's light reaches, in glow pixels.
inline constexpr std::int32_t LightReach = 150;

// The largest values the options take: ten seconds between frames, a day a glow,
// and a glow pixel as large as a screen.
inline constexpr std::int64_t MaxDelay = 10'000'000;
inline constexpr std::int64_t MaxCycle = 86'400;
inline constexpr std::int32_t MaxScale = 4096;

struct SaverOptions {
    std::int64_t Delay = DefaultDelay; // microseconds between frames; 0: as fast as it can
    std::int64_t Cycle = DefaultCycle; // seconds a glow lasts; 0: for ever
    std::optional<std::uint32_t> Seed; // the first glow's seed; otherwise the clock's
    std::int32_t Scale = 0;            // screen pixels a side per glow pixel; 0: FitScale
};

// A whole number from 0 to `max` written in decimal; nothing otherwise.
std::optional<std::int64_t> ReadCount(std::string_view text, std::int64_t max);

// The smallest whole N for which the light fills the shorter side of a width × height
// screen: the glow's shorter side is then at most 2 × LightReach glow pixels.
std::int32_t FitScale(std::int32_t width, std::int32_t height);

// How a glow lies on a screen: its size in glow pixels, and where its pixel (0, 0)
// lands, so that glow pixel (x, y) covers screen pixels OffsetX + x × Scale … + Scale − 1
// (and likewise for y). The glow covers the screen, centred; what overhangs is cut.
struct SaverLayout {
    std::int32_t Scale = 1;
    std::int32_t GlowWidth = 0, GlowHeight = 0;
    std::int32_t OffsetX = 0, OffsetY = 0; // zero or negative

    // `scale` 0 takes FitScale; the width is rounded up to the glow's multiple of 4.
    static SaverLayout For(std::int32_t width, std::int32_t height, std::int32_t scale);
    // The screen pixels that a block of glow pixels covers, clipped to the screen
    // (Box{} when none).
    Box OnScreen(const Box& glow, std::int32_t width, std::int32_t height) const;
};

// What one frame changed: a block of the glow and the screen pixels it covers.
struct SaverFrame {
    Box Glow;
    Box Screen;
};

class Saver {
public:
    explicit Saver(const SaverOptions& options);
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    // The screen's size, first and after every change: a new dark glow laid over it.
    // The first glow takes the seed of the options, or the clock's.
    void Resize(std::int32_t width, std::int32_t height, SaverClock::time_point now);
    // When the next frame is due; a frame that comes late is not made up for.
    SaverClock::time_point Due() const { return NextFrame; }
    // One frame, due or not: a new dark glow first when this one's time is over, then
    // one step of growth. Gives the part of the glow and of the screen whose picture
    // changed (empty when there is no glow).
    SaverFrame Step(SaverClock::time_point now);

    // The glow being shown, and how it lies on the screen; no glow when the screen is
    // empty or its buffers could not be had.
    const FLClass* Glow() const { return Current.get(); }
    const SaverLayout& Layout() const { return Place; }
    std::int32_t Width() const { return ScreenWidth; }
    std::int32_t Height() const { return ScreenHeight; }
    // How many glows have been started, the first one included.
    int Glows() const { return Started; }

    // Writes the screen's pixels of `rect` clipped to the screen, each glow pixel
    // repeated Scale × Scale times, as 4-byte pixels (blue, green, red, 255) into a
    // top-down picture: the clipped block's top-left pixel at `to`, rows `pitch` apart.
    void Paint(const Box& rect, std::uint8_t* to, std::ptrdiff_t pitch) const;

private:
    void NewGlow(SaverClock::time_point now);

    SaverOptions Options;
    std::unique_ptr<FLClass> Current;
    SaverLayout Place;
    std::int32_t ScreenWidth = 0, ScreenHeight = 0;
    SaverClock::time_point GlowEnds{}, NextFrame{};
    int Started = 0;
};
