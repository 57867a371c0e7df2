// SPDX-License-Identifier: MIT
#include "platform/Gdi.h"
#include "MemorySurface.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

namespace {

// A 4 × 2 memory bitmap of 4-byte pixels whose blue byte numbers it top-down (0 … 7).
class MemoryBitmap : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = CreateCompatibleDC(nullptr);
        BitmapInfo info{};
        // The positive height 2 asks for bottom-up storage, and 32 is the image size: 4 × 2 pixels
        // of 4 bytes.
        info.Header = {sizeof(BitmapInfoHeader), 4, 2, 1, 32, BI_RGB, 32, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, info, &bits);
        // The assertion leaves SetUp on failure, so the writes through bits below run only when
        // there is storage behind it.
        ASSERT_NE(bitmap, nullptr);
        SelectObject(dc, bitmap);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // Pixel (1, 0) lies at byte (1 × 4 + 1) × 4 = 20, in the second stored row, and
                // gets the number 1.
                std::uint8_t* p = bits + ((1 - y) * 4 + x) * 4; // bottom-up rows
                p[0] = static_cast<std::uint8_t>(y * 4 + x);
                p[3] = 255;
            }
    }
    void TearDown() override
    {
        // The context goes first, so the bitmap is no longer selected into a live context when it
        // is deleted.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
};

// Keeps the low byte alone, so the 255 that SetUp puts in the fourth byte stays out of the
// comparisons.
std::uint32_t Blue(std::uint32_t pixel)
{
    return pixel & 0xFF;
}

} // namespace

TEST_F(MemoryBitmap, BitBltPlacesTheBlockTopDown)
{
    MemorySurface surface(6, 4);
    BitBlt(&surface, 1, 1, 4, 2, dc, 0, 0);
    EXPECT_EQ(surface.Received, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Blue(surface.Pixel(x + 1, y + 1)), std::uint32_t(y * 4 + x));
    // The block covers columns 1 … 4 and rows 1 … 2, so these two corners must keep the surface's
    // initial 0.
    EXPECT_EQ(surface.Pixel(0, 0), 0u);
    EXPECT_EQ(surface.Pixel(5, 3), 0u);
}

TEST_F(MemoryBitmap, BlocksAreClippedToSourceAndSurface)
{
    MemorySurface surface(3, 3);
    surface.Fill(0xFFFFFFFFu);
    // Shifting by −1 drops source column 0, so surface column 0 shows number 1 and column 2 shows
    // number 3.
    BitBlt(&surface, -1, 2, 4, 2, dc, 0, 0); // only row 0, columns 1 … 3, land
    EXPECT_EQ(Blue(surface.Pixel(0, 2)), 1u);
    EXPECT_EQ(Blue(surface.Pixel(2, 2)), 3u);
    EXPECT_EQ(surface.Pixel(0, 1), 0xFFFFFFFFu);

    // From (2, 1) only two columns of one row remain in the bitmap: numbers 1 × 4 + 2 = 6 and 7.
    // Column 2 must stay white although 10 were asked for.
    BitBlt(&surface, 0, 0, 10, 10, dc, 2, 1); // source clipped to its bitmap
    EXPECT_EQ(Blue(surface.Pixel(0, 0)), 6u);
    EXPECT_EQ(Blue(surface.Pixel(1, 0)), 7u);
    EXPECT_EQ(surface.Pixel(2, 0), 0xFFFFFFFFu);
}

TEST_F(MemoryBitmap, BlocksWhollyOutsideTheSurfaceChangeNothing)
{
    for (auto [w, h] : {std::pair{3, 3}, {0, 3}, {3, 0}}) {
        MemorySurface surface(w, h);
        surface.Fill(0xFFFFFFFFu);
        // The block is 4 × 2, so x = −4 and y = −2 end exactly at the edge, as x = 3 and y = 3
        // start on it. In the last pair x + 4 does not fit in 32 bits.
        for (auto [x, y] : {std::pair{3, 0}, {-4, 0}, {-10, 1}, {0, 3}, {0, -2}, {INT32_MAX, INT32_MIN}})
            BitBlt(&surface, x, y, 4, 2, dc, 0, 0);
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx)
                EXPECT_EQ(surface.Pixel(sx, sy), 0xFFFFFFFFu);
    }
}

TEST_F(MemoryBitmap, NullContextsAndEmptyBlocksAreIgnored)
{
    MemorySurface surface(4, 2);
    BitBlt(nullptr, 0, 0, 4, 2, dc, 0, 0);
    BitBlt(&surface, 0, 0, 4, 2, nullptr, 0, 0);
    BitBlt(&surface, 0, 0, 0, 2, dc, 0, 0);
    // Source column 4 is one past the 4-wide bitmap, so clipping leaves an empty block, and the
    // surface must not receive even that.
    BitBlt(&surface, 0, 0, 4, 2, dc, 4, 0);
    EXPECT_EQ(surface.Received, 0);
}

TEST(Gdi, CreateDIBSectionRefusesWhatItCannotHold)
{
    struct Case {
        std::int32_t width, height;
        std::uint16_t bitCount;
    };
    const Case cases[] = {{0, 4, 32}, {4, -4, 32}, {4, 4, 8}, {4, 4, 16}};
    for (const Case& c : cases) {
        BitmapInfo info{};
        info.Header = {sizeof(BitmapInfoHeader), c.width, c.height, 1, c.bitCount, BI_RGB, 0, 0, 0, 0, 0};
        // Starts as a non-null marker that is not dereferenced; finding null afterwards proves
        // that the refusal itself cleared the pointer.
        std::uint8_t* bits = reinterpret_cast<std::uint8_t*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, info, &bits), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
}

#ifndef NDEBUG
TEST_F(MemoryBitmap, ARowOutsideAReceivedBlockIsAContractViolation)
{
    // Starts at the top row, stored last, and walks back 16 bytes a row: row 1 is bits itself, and
    // row 2 would lie before the storage.
    const PixelBlock block{bits + 4 * 4, -4 * 4, 4, 2, 4};
    EXPECT_EQ(block.Row(1), bits);
    EXPECT_DEATH(block.Row(2), "");
    EXPECT_DEATH(block.Row(-1), "");
}
#endif
