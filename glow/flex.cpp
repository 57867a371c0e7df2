#include "flex.h"

#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using platform::Random;

namespace {

std::uint8_t Clamp255(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// A colour as the picture stores it: blue, green, red, then an opaque 255.
std::uint32_t StoredPixel(PaletteEntry c)
{
    const std::uint8_t bytes[4] = {c.Blue, c.Green, c.Red, 255};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

struct Step {
    std::int32_t dx, dy;
};

// Walking directions clockwise on screen, from the right edge of a ring; the
// outward neighbour of a point lies at (dy, −dx).
constexpr Step Directions[8] = {
    {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1},
};

} // namespace

void FLClass::Init(std::int32_t W, std::int32_t H)
{
    ColorBuf.Init(W, H, 4);
    Intensity.Init(ColorBuf.Width, ColorBuf.Height, 1);
    BuildPalette();
}

void FLClass::Done()
{
    Intensity.Done();
    ColorBuf.Done();
}

void FLClass::BuildPalette()
{
    for (int n = 255; n >= 0; --n) {
        PaletteEntry& c = Palette[n];
        c.Red = n >= 128 ? 255 : Clamp255(255 - 0.02 * double((128 - n) * (128 - n)));
        c.Green = Clamp255(n);
        c.Blue = n < 128 ? 0 : Clamp255(255 * std::cos(n * std::numbers::pi * 2 / 255));
        Pixels[n] = StoredPixel(c);
    }
}

void FLClass::Render()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    // Both pictures store the same rows in the same order.
    const std::uint8_t* from = Intensity.Bits;
    std::uint8_t* to = ColorBuf.Bits;
    const std::size_t count = std::size_t(Intensity.Width) * std::size_t(Intensity.Height);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(to + 4 * i, &Pixels[from[i]], 4);
}

void FLClass::Direction(std::int32_t Index)
{
    if (Index >= 0 && Index <= 7) {
        dx = Directions[Index].dx;
        dy = Directions[Index].dy;
    }
}

void FLClass::Walk(std::int32_t Count, std::int32_t Index, bool Skip)
{
    std::int32_t lastX = 0, lastY = 0;
    for (std::int32_t i = 0; i < Count; ++i) {
        const std::int32_t ax = CenterX + px;
        const std::int32_t ay = CenterY + py;
        if (TraceMode) {
            Intensity.SetPixel8(ax, ay, 255);
        } else if (!Skip) {
            std::int32_t j = 5;
            if (Intensity.Contains(ax, ay))
                r = Intensity.Bits[Intensity.PixelIndex(ax, ay)];
            std::int32_t nx = ax + dy;
            std::int32_t ny = ay - dx;
            if (Index == 0 || Index == 4) {
                ny += Random(3) - 1;
            } else if (Index == 2 || Index == 6) {
                nx += Random(3) - 1;
            } else {
                ny -= (Random(3) - 1) * dy;
                nx -= (Random(3) - 1) * dx;
                j = 6;
            }
            if (nx != lastX || ny != lastY) {
                const std::int32_t v = j > r ? 0 : r - Random(j);
                if (Intensity.Contains(nx, ny))
                    Intensity.Bits[Intensity.PixelIndex(nx, ny)] = static_cast<std::uint8_t>(v);
                lastX = nx;
                lastY = ny;
            }
        }
        px += dx;
        py += dy;
    }
}

void FLClass::Grow()
{
    if (!Intensity.Ready || !ColorBuf.Ready)
        return;
    CenterX = Intensity.Width / 2;
    CenterY = static_cast<std::int32_t>(std::nearbyint(Intensity.Height * 0.5));
    const std::int32_t limit = std::min(Intensity.Width / 2, Intensity.Height / 2);

    if (!TraceMode)
        Intensity.Ellipse(CenterX, CenterY, 7, 7, 255, true);

    std::int32_t L = 4;
    px = 4;
    py = -2;
    r = 0;
    for (;;) {
        ++px;
        if (L % 2 != 0) {
            // One ring.
            --py;
            ++px;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                Walk(L, i, false);
            }
        } else {
            // Two rings: the second one pixel further out, its diagonal sides one longer.
            const std::int32_t s1x = px, s1y = py;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                Walk(i % 2 != 0 ? L : L - 1, i, false);
            }
            const std::int32_t s2x = px, s2y = py;
            px = s1x + 1;
            py = s1y;
            for (std::int32_t i = 0; i < 8; ++i) {
                Direction(i);
                if (i % 2 == 0) {
                    Walk(L - 1, i, false);
                    continue;
                }
                const std::int32_t bx = px, by = py;
                Walk(L + 1, i, true);
                const std::int32_t ax = px, ay = py;
                px = bx;
                py = by;
                if (i == 1 || i == 5)
                    py -= dx;
                else
                    px += dy;
                Walk(L + 1, i, false);
                px = ax;
                py = ay;
            }
            px = s2x;
            py = s2y;
        }
        if (TraceMode) {
            Render();
            ColorBuf.CopyTo(TargetDC, OriginX, OriginY);
        }
        ++L;
        if (L > limit || Stopped)
            break;
    }
    if (TraceMode)
        return;

    Render();
    if (Random(4) == 0)
        platform::ProcessMessages(); // may free this object: touch nothing after it
}
