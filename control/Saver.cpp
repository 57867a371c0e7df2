// SPDX-License-Identifier: MIT
#include "Saver.h"

#include "platform/Random.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Runs a glow over a whole screen at a pace set by the clock. Resize works out the layout and then
// calls NewGlow, which reads it, so there is no glow before the first Resize. Step replaces a glow
// whose time is up, grows the current one and returns the block that changed; Paint copies such a
// block out magnified and leaves the glow as it is. The random seed, Stopped and TraceMode are
// globals shared with the animation control.
std::optional<std::int64_t> ReadCount(std::string_view text, std::int64_t max)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a minus sign, and -5 would pass the test against max, so the first
    // character must be a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value > max)
        return std::nullopt;
    return value;
}

std::int32_t FitScale(std::int32_t width, std::int32_t height)
{
    const std::int64_t shorter = std::max<std::int64_t>(1, std::min(width, height));
    constexpr std::int64_t lit = 2 * LightReach;
    // Rounds up: a shorter side of 1080 gives (1080 + 299) / 300 = 4, hence 270 glow pixels; 3
    // would give 360, wider than the light.
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, (shorter + lit - 1) / lit));
}

SaverLayout SaverLayout::For(std::int32_t width, std::int32_t height, std::int32_t scale)
{
    SaverLayout layout;
    if (width <= 0 || height <= 0)
        return layout;
    layout.Scale = scale > 0 ? scale : FitScale(width, height);
    const std::int64_t n = layout.Scale;
    // Enough glow pixels to cover the screen, the width a whole number of 4.
    const std::int64_t w = ((width + n - 1) / n + 3) / 4 * 4;
    const std::int64_t h = (height + n - 1) / n;
    layout.GlowWidth = static_cast<std::int32_t>(w);
    layout.GlowHeight = static_cast<std::int32_t>(h);
    // Half the overhang goes off the left edge: width 1366 at scale 3 takes 456 glow pixels, 1368
    // on screen, so OffsetX is -1.
    layout.OffsetX = static_cast<std::int32_t>(-((w * n - width) / 2));
    layout.OffsetY = static_cast<std::int32_t>(-((h * n - height) / 2));
    return layout;
}

Box SaverLayout::OnScreen(const Box& glow, std::int32_t width, std::int32_t height) const
{
    if (glow.Empty())
        return {};
    const auto at = [this](std::int64_t v, std::int32_t offset) {
        // Clamped while still 64 bits wide, so that a distant edge cannot wrap round when
        // narrowed.
        return std::clamp<std::int64_t>(offset + v * Scale, INT32_MIN, INT32_MAX);
    };
    const Box screen =
        Box{static_cast<std::int32_t>(at(glow.Left, OffsetX)), static_cast<std::int32_t>(at(glow.Top, OffsetY)),
            static_cast<std::int32_t>(at(glow.Right, OffsetX)), static_cast<std::int32_t>(at(glow.Bottom, OffsetY))}
            .ClippedTo(width, height);
    return screen.Empty() ? Box{} : screen;
}

Saver::Saver(const SaverOptions& options) : Options(options)
{
    // FreeGlow leaves Stopped set and a trace run leaves TraceMode set, so both are cleared here.
    Stopped = false;
    TraceMode = false;
}

Saver::~Saver()
{
    if (Current)
        Current->Done();
}

void Saver::Resize(std::int32_t width, std::int32_t height, SaverClock::time_point now)
{
    ScreenWidth = std::max(width, 0);
    ScreenHeight = std::max(height, 0);
    Place = SaverLayout::For(ScreenWidth, ScreenHeight, Options.Scale);
    NewGlow(now);
}

void Saver::NewGlow(SaverClock::time_point now)
{
    if (Current) {
        Current->Done();
        Current.reset();
    }
    if (Started == 0 && Options.Seed)
        platform::RandSeed = *Options.Seed;
    else
        platform::Randomize(); // a glow of its own, not the next of the last one's draws
    ++Started;
    // Set before the early return, so that Step tries again after a cycle even when no glow could
    // be made.
    GlowEnds = now + std::chrono::seconds(Options.Cycle);
    NextFrame = now;
    if (Place.GlowWidth <= 0 || Place.GlowHeight <= 0)
        return;
    Current = std::make_unique<FLClass>();
    Current->Init(Place.GlowWidth, Place.GlowHeight);
    if (!Current->ColorBuf.Ready || !Current->Intensity.Ready) {
        Current->Done();
        Current.reset();
    }
}

SaverFrame Saver::Step(SaverClock::time_point now)
{
    // Before the first Resize GlowEnds is still the clock's epoch, and with Cycle 0 it is the
    // glow's own start; the other two tests keep either from starting a glow.
    if (Options.Cycle > 0 && now >= GlowEnds && Started > 0)
        NewGlow(now);
    const auto delay = std::chrono::microseconds(Options.Delay);
    NextFrame = std::max(NextFrame + delay, now); // late: the next one at once, no more
    if (!Current)
        return {};
    Current->Grow();
    const Box changed = Current->TakeChanged();
    return {changed, Place.OnScreen(changed, ScreenWidth, ScreenHeight)};
}

void Saver::Paint(const Box& rect, std::uint8_t* to, std::ptrdiff_t pitch) const
{
    const Box box = rect.ClippedTo(ScreenWidth, ScreenHeight);
    if (box.Empty() || !Current)
        return;
    const BMFast& colours = Current->ColorBuf;
    const std::int32_t n = Place.Scale;
    const std::size_t rowBytes = std::size_t(box.Width()) * 4;
    std::uint8_t* line = to;
    // No glow row is -1, as the offsets are never positive, so the first line is always drawn in
    // full and the copy below has a line before it.
    std::int32_t lastRow = -1;
    for (std::int32_t y = box.Top; y < box.Bottom; ++y, line += pitch) {
        const std::int32_t gy = (y - Place.OffsetY) / n;
        if (gy == lastRow) { // the same glow row again
            std::memcpy(line, line - pitch, rowBytes);
            continue;
        }
        lastRow = gy;
        const std::uint8_t* from = colours.Row(gy);
        std::uint32_t* out = reinterpret_cast<std::uint32_t*>(line);
        std::int32_t gx = (box.Left - Place.OffsetX) / n;
        // The first glow pixel may be partly cut: with OffsetX -1, scale 3 and Left 0, gx is 0 and
        // run is 3 - 1 = 2. Later runs are n, cut only at the right edge.
        std::int32_t run = n - (box.Left - Place.OffsetX) % n; // screen pixels left of glow pixel gx
        for (std::int32_t x = box.Left; x < box.Right; ++gx, run = n) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + std::ptrdiff_t{gx} * 4, 4);
            const std::int32_t count = std::min(run, box.Right - x);
            std::fill_n(out, count, pixel);
            out += count;
            x += count;
        }
    }
}
