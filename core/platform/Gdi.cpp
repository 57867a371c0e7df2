// SPDX-License-Identifier: MIT
#include "Gdi.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace platform {

// Keeps pixel storage in heap objects whose handles are plain pointers, and copies clipped blocks
// of it to a destination device. CreateDIBSection allocates the storage, SelectObject attaches it
// to a memory context, and BitBlt finds it there and hands the destination a PixelBlock that
// points straight into it. Context and bitmap are owned separately: the caller deletes both, and a
// bitmap must outlive the last BitBlt from a context it is selected into.
class Bitmap {
public:
    std::unique_ptr<std::uint8_t[]> Storage;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BytesPerPixel = 0;
};

namespace {

class MemoryDC final : public DeviceContext {
public:
    HBITMAP Selected = nullptr;
    // A memory context is only ever the source of a copy here.
    void Receive(std::int32_t, std::int32_t, const PixelBlock&) override {}
};

} // namespace

HDC CreateCompatibleDC(HDC)
{
    return new (std::nothrow) MemoryDC;
}

HBITMAP CreateDIBSection(HDC, const BitmapInfo& info, std::uint8_t** bits)
{
    assert(bits); // where the storage goes is not optional
    *bits = nullptr;
    const BitmapInfoHeader& h = info.Header;
    if ((h.BitCount != 24 && h.BitCount != 32) || h.Compression != BI_RGB || h.Width <= 0 || h.Height <= 0)
        return nullptr;
    const std::int64_t bpp = h.BitCount / 8;
    const std::int64_t size = bpp * h.Width * h.Height;
    if (size > PTRDIFF_MAX / 2)
        return nullptr;
    // Held by a unique_ptr until the end, so the early return on failed storage also frees the
    // Bitmap.
    auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
    if (!bitmap)
        return nullptr;
    bitmap->Storage.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    if (!bitmap->Storage)
        return nullptr;
    std::memset(bitmap->Storage.get(), 0, static_cast<std::size_t>(size));
    bitmap->Width = h.Width;
    bitmap->Height = h.Height;
    bitmap->BytesPerPixel = static_cast<std::int32_t>(bpp);
    *bits = bitmap->Storage.get();
    return bitmap.release();
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap)
{
    // The cast gives null for a null context as well as for a device of another kind.
    auto* memory = dynamic_cast<MemoryDC*>(dc);
    if (!memory)
        return nullptr;
    return std::exchange(memory->Selected, bitmap);
}

void DeleteDC(HDC dc)
{
    delete dc;
}

void DeleteObject(HBITMAP bitmap)
{
    delete bitmap;
}

void BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src, std::int32_t sx,
            std::int32_t sy)
{
    auto* memory = dynamic_cast<MemoryDC*>(src);
    if (!dest || !memory || !memory->Selected)
        return;
    const Bitmap& bm = *memory->Selected;

    // Clip the source rectangle to the bitmap, moving the destination along with it.
    std::int64_t left = sx, top = sy, right = std::int64_t{sx} + w, bottom = std::int64_t{sy} + h;
    std::int64_t dx = x, dy = y;
    // A negative source edge shifts the destination by the same amount: sx = -3 with x = 10 copies
    // from column 0 to column 13.
    if (left < 0) {
        dx -= left;
        left = 0;
    }
    if (top < 0) {
        dy -= top;
        top = 0;
    }
    right = std::min<std::int64_t>(right, bm.Width);
    bottom = std::min<std::int64_t>(bottom, bm.Height);
    // Clipping only ever raises dx and dy, so the upper bound alone keeps the later casts to 32
    // bits exact.
    if (right <= left || bottom <= top || dx > INT32_MAX || dy > INT32_MAX)
        return;

    const std::ptrdiff_t stride = std::ptrdiff_t{bm.Width} * bm.BytesPerPixel;
    // Storage is bottom-up, so screen row 1 of a bitmap 4 high is stored row 2, and the negative
    // pitch walks down the screen.
    const PixelBlock block{
        bm.Storage.get() + (bm.Height - 1 - top) * stride + left * bm.BytesPerPixel,
        -stride,
        static_cast<std::int32_t>(right - left),
        static_cast<std::int32_t>(bottom - top),
        bm.BytesPerPixel,
    };
    dest->Receive(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), block);
}

} // namespace platform
