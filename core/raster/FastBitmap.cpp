// SPDX-License-Identifier: MIT
#include "FastBitmap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
std::int64_t Round(double v)
{
    return static_cast<std::int64_t>(std::nearbyint(v));
}

} // namespace

void BMFast::Init(std::int32_t W, std::int32_t H, std::int32_t Bpp)
{
    // Frees what an earlier Init allocated and leaves Bits null, which is how the end of this
    // method detects failure.
    Done();
    Ready = false;
    // A multiple of 4 pixels ends each row on a 4-byte boundary without padding: W = 10 gives 8
    // pixels, 24 bytes at 3 a pixel. W below 4 leaves no positive width, so nothing is allocated.
    Width = W / 4 * 4;
    Height = H;
    BytesPerPixel = Bpp;

    // Size is a signed 32-bit count of bytes: anything larger cannot be held.
    const std::int64_t pixels = std::int64_t{Width} * Height;
    // BytesPerPixel is tested before it divides, and dividing the limit avoids a three-factor
    // product that could overflow even 64 bits.
    const bool fits = Width > 0 && Height > 0 && BytesPerPixel > 0 && pixels <= INT32_MAX / BytesPerPixel;
    Size = fits ? static_cast<std::int32_t>(pixels * BytesPerPixel) : 0;

    Header = {};
    Header.Size = sizeof(Header);
    Header.Width = Width;
    Header.Height = Height;
    Header.Planes = 1;
    Header.BitCount = static_cast<std::uint16_t>(8u * static_cast<std::uint32_t>(BytesPerPixel));
    Header.Compression = platform::BI_RGB;
    Header.SizeImage = static_cast<std::uint32_t>(Size);
    BitmapInfo = {};
    BitmapInfo.Header = Header;

    if (fits) {
        if (IsColour()) {
            DC = platform::CreateCompatibleDC(nullptr);
            if (DC)
                Bitmap = platform::CreateDIBSection(DC, BitmapInfo, &Bits);
            if (Bitmap)
                platform::SelectObject(DC, Bitmap);
        } else {
            DC = nullptr;
            Memory.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(Size)]);
            Bits = Memory.get();
        }
    }
    // Null both for a size that does not fit and for a failed allocation; Done then also frees a
    // DC that got no bitmap.
    if (!Bits) {
        Done();
        return;
    }
    std::memset(Bits, 0, static_cast<std::size_t>(Size));
    Ready = true;
}

void BMFast::Done()
{
    if (DC)
        platform::DeleteDC(DC);
    if (Bitmap)
        platform::DeleteObject(Bitmap);
    DC = nullptr;
    Bitmap = nullptr;
    Memory.reset();
    // Bits owns nothing: it pointed into the storage of Bitmap or Memory, both released above.
    Bits = nullptr;
    // With zero sizes Contains and Span reject every position, so drawing on a released buffer
    // does nothing.
    Width = Height = Size = 0;
    Ready = false;
}

void BMFast::CopyTo(platform::HDC DestDC, std::int32_t X, std::int32_t Y) const
{
    // Plain and released buffers have a null DC, for which BitBlt returns without copying.
    platform::BitBlt(DestDC, X, Y, Width, Height, DC, 0, 0);
}

void BMFast::Store(std::uint8_t* pixel, std::int32_t color) const
{
    assert(pixel >= Bits && pixel + (IsColour() ? 3 : 1) <= Bits + Size); // clipped before
    // 0x00112233 is stored as bytes 11, 22, 33 in hex; the fourth byte of a 4-byte pixel is left
    // as it was.
    if (IsColour()) {
        pixel[0] = static_cast<std::uint8_t>(color >> 16);
        pixel[1] = static_cast<std::uint8_t>(color >> 8);
        pixel[2] = static_cast<std::uint8_t>(color);
    } else {
        pixel[0] = static_cast<std::uint8_t>(color);
    }
}

void BMFast::SetPixel8(std::int32_t X, std::int32_t Y, std::int32_t Value)
{
    // Not scaled by BytesPerPixel: on the 1-byte buffers it is meant for, Row(Y)[X].
    if (Contains(X, Y))
        Bits[PixelIndex(X, Y)] = static_cast<std::uint8_t>(Value);
}

void BMFast::SetPixel(std::int32_t X, std::int32_t Y, std::int32_t Color)
{
    Plot(X, Y, Color);
}

void BMFast::Plot(std::int64_t x, std::int64_t y, std::int32_t color)
{
    // The check runs on 64-bit values, so sums such as cx + x cannot wrap into the picture, and
    // the cast to 32 bits loses nothing.
    if (Contains(x, y))
        Store(Row(static_cast<std::int32_t>(y)) + x * BytesPerPixel, color);
}

void BMFast::Line(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t Color)
{
    DrawLine(X1, Y1, X2, Y2, Color);
}

BMFast::Steps BMFast::LineSteps(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const
{
    const std::int64_t dx = x2 - x1;
    const std::int64_t dy = y2 - y1;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // The longer axis moves exactly one pixel a step, so only the steps that keep it
    // inside the picture can plot anything.
    const bool alongX = std::llabs(dx) == n;
    const std::int64_t from = alongX ? x1 : y1;
    const std::int64_t step = (alongX ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t extent = alongX ? Width : Height;
    // With Width 8, a line from x = 10 to x = -5 enters at step 10 - 7 = 3 (x = 7) and leaves
    // after step 10 (x = 0).
    const std::int64_t first = step > 0 ? -from : from - (extent - 1);
    const std::int64_t last = step > 0 ? extent - 1 - from : from;
    // The cap at n - 1 leaves out the end point, and makes the range empty when both ends
    // coincide.
    return {std::max<std::int64_t>(first, 0), std::min(last, n - 1)};
}

void BMFast::DrawLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int32_t color)
{
    const std::int64_t dx = x2 - x1;
    const std::int64_t dy = y2 - y1;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n <= 0)
        return;
    const double sx = double(dx) / double(n);
    const double sy = double(dy) / double(n);
    const Steps steps = LineSteps(x1, y1, x2, y2);
    // Each point is computed from i, not accumulated, so starting at First plots the same pixels
    // as walking the whole line would.
    for (std::int64_t i = steps.First; i <= steps.Last; ++i)
        Plot(x1 + Round(double(i) * sx), y1 + Round(double(i) * sy), color);
}

void BMFast::HLine(std::int32_t X1, std::int32_t X2, std::int32_t Y, std::int32_t Value)
{
    Span(X1, X2, Y, Value);
}

void BMFast::Span(std::int64_t x1, std::int64_t x2, std::int64_t y, std::int32_t value)
{
    if (y >= Height || y < 0)
        return;
    x1 = std::max<std::int64_t>(x1, 0);
    x2 = std::min<std::int64_t>(x2, std::int64_t{Width} - 1);
    if (x2 < x1)
        return;
    std::uint8_t* pixel = Row(static_cast<std::int32_t>(y)) + x1 * BytesPerPixel;
    if (BytesPerPixel == 1) {
        std::memset(pixel, static_cast<std::uint8_t>(value), static_cast<std::size_t>(x2 - x1 + 1));
        return;
    }
    for (std::int64_t x = x1; x <= x2; ++x, pixel += BytesPerPixel)
        Store(pixel, value);
}

void BMFast::Ellipse(std::int32_t CX, std::int32_t CY, std::int32_t RX, std::int32_t RY, std::int32_t Color,
                     bool Filled)
{
    const std::int64_t cx = CX, cy = CY, rx = RX, ry = RY;
    // A flat ellipse becomes a line, its end pushed one further because DrawLine omits it: cx = 5,
    // rx = 2 passes 3 and 8 to plot 3 to 7.
    if (rx <= 0 || ry <= 0) {
        if (rx > 0)
            DrawLine(cx - rx, cy, cx + rx + 1, cy, Color);
        else if (ry > 0)
            DrawLine(cx, cy - ry, cx, cy + ry + 1, Color);
        else
            Plot(cx, cy, Color);
        return;
    }

    const std::int64_t A = rx * rx;
    const std::int64_t B = ry * ry;
    const double kBA = double(B) / double(A);
    const double kAB = double(A) / double(B);
    const auto mirror = [&](std::int64_t x, std::int64_t y) {
        if (Filled) {
            Span(cx - x, cx + x, cy - y, Color);
            Span(cx - x, cx + x, cy + y, Color);
        } else {
            Plot(cx + x, cy + y, Color);
            Plot(cx + x, cy - y, Color);
            Plot(cx - x, cy + y, Color);
            Plot(cx - x, cy - y, Color);
        }
    };

    // Phase 1: step x from the top until the slope passes one row a column. A filled
    // row is written once, with the widest span it gets: every span has one value.
    std::int64_t x = 0, y = ry, d = 0;
    // The pending filled row; spanX = -1 means none yet. As x only grows, the last x seen for a
    // row is its widest, so it is written when y changes.
    std::int64_t spanX = -1, spanY = 0;
    for (;;) {
        const std::int64_t prev = y;
        y = Round(std::sqrt(double(A - x * x) * kBA));
        d = y - prev;
        // A jump of two or more rows would leave gaps, so that column is not drawn and phase 2
        // takes over.
        if (std::llabs(d) < 2) {
            if (!Filled) {
                mirror(x, y);
            } else {
                if (spanX >= 0 && y != spanY)
                    mirror(spanX, spanY);
                spanX = x;
                spanY = y;
            }
            ++x;
        }
        // Stopping at rx also keeps A - x * x positive under the square root.
        if (x >= rx || std::llabs(d) > 1)
            break;
    }
    if (spanX >= 0)
        mirror(spanX, spanY);

    // Phase 2: step y down to the axis from the row before the last step. Only the y
    // that put row cy − y or cy + y in the picture draw anything; they form one run.
    const std::int64_t last = std::int64_t{Height} - 1;
    // Adding the last drop back gives the previous row: with rx = 4, ry = 20, y goes 20, 19, 17,
    // so phase 2 starts at 17 + 2 = 19. It then clips: Height 10 and cy = -2 leave only y = 11
    // down to 2.
    const std::int64_t from = std::min<std::int64_t>(y + std::llabs(d), std::max(last - cy, cy));
    const std::int64_t to = std::max<std::int64_t>({0, -cy, cy - last});
    for (y = from; y >= to; --y)
        mirror(Round(std::sqrt(double(B - y * y) * kAB)), y);
}
