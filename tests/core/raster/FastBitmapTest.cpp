// SPDX-License-Identifier: MIT
#include "raster/FastBitmap.h"

#include "MemorySurface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

using ::testing::Each;
using ::testing::ElementsAre;
using Points = std::set<std::pair<int, int>>;

namespace {

// The pixels of a 1-byte buffer that are not 0, as (x, y) top-down.
Points Lit(const BMFast& bm)
{
    // One byte is read for each x, so this fits 1-byte buffers only. The set makes comparisons
    // independent of drawing order.
    Points lit;
    for (int y = 0; y < bm.Height; ++y)
        for (int x = 0; x < bm.Width; ++x)
            if (bm.Row(y)[x] != 0)
                lit.insert({x, y});
    return lit;
}

// Copies the storage in stored order, bottom row first, with whatever bytes a pixel has, so a
// check on it also sees fourth bytes.
std::vector<std::uint8_t> Bytes(const BMFast& bm)
{
    return {bm.Bits, bm.Bits + bm.Size};
}

class Plain : public ::testing::Test {
protected:
    void SetUp() override { bm.Init(16, 8, 1); }
    BMFast bm;
};

} // namespace

TEST(BMFastInit, SizesAndKinds)
{
    struct Case {
        std::int32_t w, h, bpp, width, size;
        bool device;
    };
    // Widths are rounded down to a multiple of 4: 257 gives 256, 250 gives 248 and 7 gives 4. The
    // sizes follow from the rounded width, and here only the 3- and 4-byte buffers get a device
    // context and bitmap.
    const Case cases[] = {
        {257, 252, 4, 256, 4 * 256 * 252, true},
        {252, 252, 1, 252, 252 * 252, false},
        {250, 250, 4, 248, 4 * 248 * 250, true},
        {7, 3, 3, 4, 3 * 4 * 3, true},
        {4, 1, 2, 4, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.bpp);
        BMFast bm;
        bm.Init(c.w, c.h, c.bpp);
        ASSERT_TRUE(bm.Ready);
        EXPECT_EQ(bm.Width, c.width);
        EXPECT_EQ(bm.Height, c.h);
        EXPECT_EQ(bm.Size, c.size);
        EXPECT_EQ(bm.BytesPerPixel, c.bpp);
        EXPECT_EQ(bm.DC != nullptr, c.device);
        EXPECT_EQ(bm.Bitmap != nullptr, c.device);
        EXPECT_THAT(Bytes(bm), Each(0));
    }
}

TEST(BMFastInit, HeaderDescribesABottomUpBitmap)
{
    BMFast bm;
    bm.Init(257, 252, 4);
    // The header must carry the rounded width, 256 and not 257, because rows are laid out by it.
    // BitCount is 4 bytes × 8.
    const platform::BitmapInfoHeader& h = bm.Header;
    EXPECT_EQ(h.Size, 40u);
    EXPECT_EQ(h.Width, 256);
    EXPECT_EQ(h.Height, 252);
    EXPECT_EQ(h.Planes, 1);
    EXPECT_EQ(h.BitCount, 32);
    EXPECT_EQ(h.Compression, platform::BI_RGB);
    EXPECT_EQ(h.SizeImage, 4u * 256 * 252);
    // A bitwise or is 0 only if both fields are 0, so one check covers the pair.
    EXPECT_EQ(h.XPelsPerMeter | h.YPelsPerMeter, 0);
    EXPECT_EQ(h.ClrUsed | h.ClrImportant, 0u);
    EXPECT_EQ(bm.BitmapInfo.Header.SizeImage, h.SizeImage);
}

TEST(BMFastInit, StorageThatCannotBeHadLeavesItNotReady)
{
    struct Case {
        std::int32_t w, h, bpp;
    };
    // Width 3 rounds down to 0. 65536 × 65536 × 4 is far beyond a 32-bit size, and 46344 is the
    // first multiple of 4 whose square, 2147766336, exceeds INT32_MAX.
    const Case cases[] = {
        {3, 10, 1},        {0, 0, 4},  {10, 0, 1},        {-8, 8, 1},        {8, -8, 4},
        {8, 8, 0},         {8, 8, -3}, {8, 8, INT32_MIN}, {65536, 65536, 4}, {INT32_MAX, INT32_MAX, 1},
        {46344, 46344, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.bpp);
        BMFast bm;
        bm.Init(c.w, c.h, c.bpp);
        EXPECT_FALSE(bm.Ready);
        EXPECT_EQ(bm.Bits, nullptr);
        EXPECT_EQ(bm.DC, nullptr);
        EXPECT_EQ(bm.Bitmap, nullptr);
        // Size fields left over from the request would let the drawing calls below clip against a
        // picture that has no storage.
        EXPECT_EQ(bm.Width | bm.Height | bm.Size, 0);
        // Everything that meets such a buffer skips it.
        bm.SetPixel8(0, 0, 1);
        bm.SetPixel(0, 0, 1);
        bm.HLine(INT32_MIN, INT32_MAX, 0, 1);
        bm.Line(0, 0, 5, 5, 1);
        bm.Ellipse(0, 0, 7, 7, 1, true);
        platform::MemorySurface surface(4, 4);
        bm.CopyTo(&surface, 0, 0);
        EXPECT_EQ(surface.Received, 0);
    }
}

TEST(BMFastInit, DoneIsHarmlessAnyNumberOfTimes)
{
    // Done without an Init relies on the default state of a BMFast already being the released one.
    BMFast never;
    never.Done();
    BMFast bm;
    bm.Init(8, 8, 4);
    bm.Done();
    bm.Done();
    EXPECT_FALSE(bm.Ready);
    EXPECT_EQ(bm.Bits, nullptr);
    bm.Init(8, 8, 1); // and it can be set up again
    EXPECT_TRUE(bm.Ready);
}

TEST(BMFastRows, RowsTileTheStorageBottomUpAPitchApart)
{
    for (const std::int32_t bpp : {1, 3, 4}) {
        for (auto [w, h] : {std::pair{4, 1}, {8, 5}, {252, 3}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " x " << bpp);
            BMFast bm;
            bm.Init(w, h, bpp);
            // The widths in this table are multiples of 4, so Init keeps them and w can stand for
            // the stored width.
            const std::ptrdiff_t line = std::ptrdiff_t{w} * bpp;
            EXPECT_EQ(bm.Pitch(), -line);
            // The bottom row is stored first and the top row ends the storage.
            EXPECT_EQ(bm.Row(h - 1), bm.Bits);
            // Pitch is negative, so adding a positive line to the top row gives the address one
            // past the last byte.
            EXPECT_EQ(bm.Row(0) + line, bm.Bits + bm.Size);
            // Stops at the last pair of rows, since Row accepts only rows inside the picture; a
            // height of 1 gives no pair.
            for (int y = 0; y + 1 < h; ++y)
                EXPECT_EQ(bm.Row(y + 1), bm.Row(y) + bm.Pitch()) << "row " << y;
        }
    }
}

TEST(BMFastRows, CornersThroughRowsAreThePixelsWritten)
{
    for (const std::int32_t bpp : {1, 3, 4}) {
        SCOPED_TRACE(bpp);
        BMFast bm;
        bm.Init(8, 5, bpp);
        const std::int32_t w = bm.Width, h = bm.Height;
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // The three colour bytes are distinct and not 0, so a swapped order shows in p[0] and
            // a write that spills into a neighbour shows as a non-zero byte.
            bm.SetPixel(x, y, 0x030201);
            const BMFast& read = bm;
            const std::uint8_t* p = read.Row(y) + x * bpp;
            EXPECT_EQ(p[0], bpp == 1 ? 0x01 : 0x03); // the low byte, or blue first
            // Just past the corner, before and after it in its row and in the rows beside it.
            if (x > 0) {
                // The guards keep the test itself inside the storage: in the bottom row at x = 0,
                // p[-1] would lie before Bits.
                EXPECT_EQ(p[-1], 0);
            }
            if (x + 1 < w) {
                EXPECT_EQ(p[bpp], 0);
            }
            if (y > 0) {
                EXPECT_EQ(read.Row(y - 1)[x * bpp], 0);
            }
            if (y + 1 < h) {
                EXPECT_EQ(read.Row(y + 1)[x * bpp], 0);
            }
            // Darkens the corner again, so that the next corner's neighbours and the final check
            // start from an all-zero picture.
            bm.SetPixel(x, y, 0);
        }
        EXPECT_THAT(Bytes(bm), Each(0));
    }
    BMFast bm;
    // decltype does not evaluate its operand, so Row is not called on this buffer, which has no
    // rows yet. The pair checks that a const bitmap hands out read-only rows.
    static_assert(std::is_same_v<decltype(bm.Row(0)), std::uint8_t*>);
    static_assert(std::is_same_v<decltype(std::as_const(bm).Row(0)), const std::uint8_t*>);
}

#ifndef NDEBUG
TEST(BMFastRowsDeathTest, ARowOutsideThePictureIsAContractViolation)
{
    BMFast bm;
    bm.Init(8, 5, 1);
    EXPECT_DEATH(bm.Row(-1), "");
    EXPECT_DEATH(bm.Row(5), "");
    bm.Done();
    // Row 0 was valid until Done, so this shows that the row check follows the released state and
    // not the old height.
    EXPECT_DEATH(bm.Row(0), ""); // no rows once released
}
#endif

TEST_F(Plain, SetPixel8AddressesRowsBottomUp)
{
    // Only the low byte of 0x1AB fits a pixel, so 0xAB is stored, at offset 7 × 16 = 112, where
    // the top row begins.
    bm.SetPixel8(0, 0, 0x1AB);
    EXPECT_EQ(bm.Bits[(bm.Height - 1) * bm.Width], 0xAB);
    bm.SetPixel8(0, bm.Height - 1, 7);
    EXPECT_EQ(bm.Bits[0], 7);
    bm.SetPixel8(5, 2, 9);
    // Row 2 from the top is stored row 8 − 1 − 2 = 5, so the offset is 5 × 16 + 5 = 85.
    EXPECT_EQ(bm.Bits[(bm.Height - 1 - 2) * bm.Width + 5], 9);
    EXPECT_EQ(Lit(bm), (Points{{0, 0}, {0, 7}, {5, 2}}));
}

TEST(BMFastPixels, CornersAreWrittenAndJustPastThemNothing)
{
    for (const std::int32_t bpp : {1, 3, 4}) {
        SCOPED_TRACE(bpp);
        BMFast bm;
        bm.Init(8, 5, bpp);
        const std::int32_t w = bm.Width, h = bm.Height;
        // Some of these would still address the storage. With 1 byte a pixel, (−1, 0) computes to
        // offset 4 × 8 − 1 = 31, the end of row 1, and (8, 4) to offset 8, the start of row 3.
        // Each coordinate therefore needs its own check; testing the final offset would light a
        // wrong pixel.
        const std::pair<int, int> outside[] = {{w, 0},     {-1, 0},    {0, h},   {0, -1},
                                               {w, h - 1}, {w - 1, h}, {-1, -1}, {INT32_MIN, INT32_MAX}};
        for (auto [x, y] : outside) {
            bm.SetPixel8(x, y, 0xFF);
            bm.SetPixel(x, y, 0xFFFFFF);
        }
        EXPECT_THAT(Bytes(bm), Each(0));

        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
            bm.SetPixel(x, y, 0x010101);
        // Each colour byte written is 1, so the sum counts written bytes: 4 for plain buffers and
        // 12 for colour ones, with 4-byte pixels too because their fourth byte is left alone. A
        // doubled or stray write raises it.
        int set = 0;
        for (std::uint8_t b : Bytes(bm))
            set += b;
        EXPECT_EQ(set, 4 * (bpp == 1 ? 1 : 3));
        EXPECT_EQ(bm.Bits[0], 1);             // bottom-left is stored first
        EXPECT_EQ(bm.Bits[bm.Size - bpp], 1); // top-right last
    }
}

TEST(BMFastPixels, SetPixelStoresBlueGreenRedAndLeavesTheFourthByte)
{
    for (const std::int32_t bpp : {3, 4}) {
        BMFast bm;
        bm.Init(4, 1, bpp);
        // With a single row, Bits is also the start of row 0, so pixel 2 begins 2 × bpp bytes in.
        std::uint8_t* p = bm.Bits + 2 * bpp;
        // Marks the fourth byte so that an overwrite, even with 0, is noticed by the check after
        // both writes.
        if (bpp == 4)
            p[3] = 0x77;
        bm.SetPixel(2, 0, 0xFF); // red 255
        EXPECT_THAT(std::vector<std::uint8_t>(p, p + 3), ElementsAre(0x00, 0x00, 0xFF));
        bm.SetPixel(2, 0, 0x123456);
        EXPECT_THAT(std::vector<std::uint8_t>(p, p + 3), ElementsAre(0x12, 0x34, 0x56));
        if (bpp == 4) {
            EXPECT_EQ(p[3], 0x77);
        }
    }
    BMFast plain;
    plain.Init(4, 1, 1);
    plain.SetPixel(1, 0, 0x123456);
    EXPECT_EQ(plain.Bits[1], 0x56);
}

TEST_F(Plain, LinePlotsUpToButNotIncludingItsEnd)
{
    struct Case {
        std::int32_t x1, y1, x2, y2;
        Points lit;
    };
    // A line steps along its longer axis and rounds the offset on the other one, halves going to
    // the even number. The last point is left out, so equal ends draw nothing and lines can be
    // chained without plotting a joint twice. The final two cases are cut at the left and right
    // edges.
    const Case cases[] = {
        {3, 3, 3, 3, {}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {0, 0, 1, 2, {{0, 0}, {0, 1}}}, // 1 × 0.5 rounds to 0
        {5, 4, 2, 1, {{5, 4}, {4, 3}, {3, 2}}},
        {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}}},
        {0, 5, 4, 3, {{0, 5}, {1, 5}, {2, 4}, {3, 3}}}, // −0.5 rounds to 0, −1.5 to −2
        {-3, 2, 2, 2, {{0, 2}, {1, 2}}},
        {14, 6, 20, 6, {{14, 6}, {15, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " → " << c.x2 << "," << c.y2);
        // Init on a buffer in use gives a dark picture again, so no case sees the pixels of the
        // one before.
        bm.Init(16, 8, 1);
        bm.Line(c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(Lit(bm), c.lit);
    }
}

TEST_F(Plain, LinesFromFarOutsideCostOnlyWhatTheyCross)
{
    // The work of a line is its steps: at most one a column (or row) of the picture.
    struct Case {
        std::int32_t x1, y1, x2, y2;
        std::int64_t steps;
        Points lit;
    };
    Points row5, diagonal;
    for (int x = 0; x < 16; ++x)
        row5.insert({x, 5});
    for (int k = 0; k < 8; ++k)
        diagonal.insert({k, k});
    // Steps are limited along the longer axis only. The long diagonal therefore takes 16 steps for
    // 16 columns though just 8 land in the 8 rows, and the one with x + y = −1 takes 16 and lights
    // nothing. The full-range ends are 2³² − 1 apart, which does not fit in 32 bits.
    const Case cases[] = {
        {INT32_MIN, 5, INT32_MAX, 5, 16, row5},
        {INT32_MAX, 5, INT32_MIN, 5, 16, row5},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 16, diagonal},
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 16, {}}, // x + y = −1 all along
        {3, INT32_MIN, 3, INT32_MAX, 8, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}},
        {INT32_MIN, INT32_MIN, INT32_MIN + 1000, INT32_MIN, 0, {}},
        {-100, 3, -1, 3, 0, {}},
        {16, 3, INT32_MAX, 3, 0, {}},
        {0, 0, 3, 0, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 3, 3, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " → " << c.x2 << "," << c.y2);
        const BMFast::Steps steps = bm.LineSteps(c.x1, c.y1, c.x2, c.y2);
        // First and Last are both included in the count. A line that misses the picture gives Last
        // below First, which the maximum turns into 0 steps.
        ASSERT_EQ(std::max<std::int64_t>(steps.Last - steps.First + 1, 0), c.steps);
        bm.Init(16, 8, 1);
        bm.Line(c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(Lit(bm), c.lit);
    }
}

TEST_F(Plain, HLineFillsClippedSpans)
{
    struct Case {
        std::int32_t x1, x2, y;
        int first, last; // lit columns of row y, or none when last < first
    };
    // Unlike Line, HLine includes both ends: 2 … 5 lights four pixels and 7 … 7 lights one.
    // Reversed ends such as 5, 4 are an empty span and are not swapped.
    const Case cases[] = {
        {2, 5, 3, 2, 5},  {7, 7, 0, 7, 7},   {-4, 3, 7, 0, 3},   {12, 40, 1, 12, 15}, {INT32_MIN, INT32_MAX, 4, 0, 15},
        {5, 4, 3, 0, -1}, {0, 15, 8, 0, -1}, {0, 15, -1, 0, -1}, {16, 20, 2, 0, -1},  {-9, -1, 2, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << " … " << c.x2 << " row " << c.y);
        bm.Init(16, 8, 1);
        bm.HLine(c.x1, c.x2, c.y, 0x1FF);
        Points expected;
        for (int x = c.first; x <= c.last; ++x)
            expected.insert({x, c.y});
        EXPECT_EQ(Lit(bm), expected);
    }
}

TEST(BMFastShapes, HLineOnColourBuffersWritesTheColourInStorageOrder)
{
    BMFast bm;
    bm.Init(8, 2, 4);
    // The span −2 … 1 is cut to columns 0 and 1 of the bottom row.
    bm.HLine(-2, 1, 1, 0x0000FF);
    for (int x = 0; x < 8; ++x) {
        const std::uint8_t* p = bm.Row(1) + x * 4;
        const bool lit = x <= 1;
        EXPECT_THAT(std::vector<std::uint8_t>(p, p + 4), ElementsAre(0, 0, lit ? 0xFF : 0, 0)) << "x = " << x;
    }
    // The 32 bytes are the whole top row, 8 pixels of 4 bytes, which directly follows the painted
    // row in storage.
    EXPECT_THAT(std::vector<std::uint8_t>(bm.Row(0), bm.Row(0) + 32), Each(0));
}

TEST(BMFastShapes, DegenerateEllipses)
{
    struct Case {
        std::int32_t rx, ry;
        bool filled;
        Points lit;
    };
    // A radius of 0 collapses the shape to a line or a point, and negative radii behave as 0: −3 ×
    // 2 gives the same column as 0 × 2. The 1 × 1 outline leaves its centre dark.
    const Case cases[] = {
        {5, 0, true, {{5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 6}, {11, 6}, {12, 6}, {13, 6}, {14, 6}, {15, 6}}},
        {0, 0, false, {{10, 6}}},
        {0, 2, false, {{10, 4}, {10, 5}, {10, 6}, {10, 7}, {10, 8}}},
        {-3, 2, true, {{10, 4}, {10, 5}, {10, 6}, {10, 7}, {10, 8}}},
        {-1, -1, true, {{10, 6}}},
        {1, 1, false, {{10, 5}, {10, 7}, {9, 6}, {11, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry);
        BMFast bm;
        bm.Init(20, 12, 1);
        bm.Ellipse(10, 6, c.rx, c.ry, 1, c.filled);
        EXPECT_EQ(Lit(bm), c.lit);
    }
}

TEST(BMFastShapes, SeedDiscCoversExactlyItsHalfWidths)
{
    BMFast bm;
    bm.Init(32, 32, 1);
    bm.Ellipse(16, 15, 7, 7, 255, true);
    // The last row is wider than rounding its own x would make it. At height 7 that x is 0, but
    // columns 1 and 2 have heights √48 ≈ 6.9 and √45 ≈ 6.7, which round to 7, while column 3 has
    // √40 ≈ 6.3. Hence the half width 2.
    const int halfWidth[8] = {7, 7, 7, 6, 6, 5, 4, 2}; // at vertical distance 0 … 7
    Points expected;
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -halfWidth[std::abs(dy)]; dx <= halfWidth[std::abs(dy)]; ++dx)
            expected.insert({16 + dx, 15 + dy});
    EXPECT_EQ(Lit(bm), expected);
    for (auto [x, y] : expected)
        EXPECT_EQ(bm.Row(y)[x], 255);
}

TEST(BMFastShapes, FilledEllipsesOfOtherShapes)
{
    struct Case {
        std::int32_t rx, ry;
        std::vector<int> halfWidth; // at vertical distance 0 … ry
    };
    // For 30 × 1, row 1 holds the columns whose height is at least a half: x² ≤ 0.75 × 900 = 675,
    // so x goes up to 25. For 3 × 9, column 1 is only about 8.49 high and rounds to 8, which
    // leaves half width 0 at the tip.
    const Case cases[] = {
        {3, 9, {3, 3, 3, 3, 3, 2, 2, 2, 1, 0}},
        {9, 3, {9, 8, 7, 4}},
        {20, 5, {20, 20, 19, 17, 14, 8}},
        {30, 1, {30, 25}},
        {12, 12, {12, 12, 12, 12, 11, 11, 10, 10, 9, 8, 7, 5, 3}},
        {2, 2, {2, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry);
        BMFast bm;
        bm.Init(64, 32, 1);
        bm.Ellipse(32, 15, c.rx, c.ry, 1, true);
        Points expected;
        for (int dy = -c.ry; dy <= c.ry; ++dy)
            for (int dx = -c.halfWidth[std::abs(dy)]; dx <= c.halfWidth[std::abs(dy)]; ++dx)
                expected.insert({32 + dx, 15 + dy});
        EXPECT_EQ(Lit(bm), expected);
    }
}

TEST(BMFastShapes, OutlineMirrorsTheQuadrant)
{
    BMFast bm;
    bm.Init(32, 32, 1);
    bm.Ellipse(16, 15, 7, 7, 1, false);
    // The worked quadrant, mirrored four ways.
    const std::pair<int, int> quadrant[] = {{0, 7}, {1, 7}, {2, 7}, {3, 6}, {4, 6}, {5, 5},
                                            {6, 4}, {6, 3}, {7, 2}, {7, 1}, {7, 0}};
    // Points on an axis are mirrored onto themselves; the set drops the repeats, so the 11
    // quadrant points give 40 pixels.
    Points expected;
    for (auto [x, y] : quadrant)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                expected.insert({16 + sx * x, 15 + sy * y});
    EXPECT_EQ(Lit(bm), expected);
}

TEST(BMFastShapes, EllipsesReachingOutsideAreClipped)
{
    for (auto [w, h] : {std::pair{4, 1}, {8, 8}, {12, 9}, {4, 14}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        BMFast bm;
        bm.Init(w, h, 1);
        // The centre lies inside each of these pictures while the radius of 7 passes their edges,
        // so the filled disc has to be cut and still leaves something lit.
        bm.Ellipse(w / 2, h / 2, 7, 7, 255, true);
        bm.Ellipse(0, 0, 9, 3, 255, false);
        bm.Ellipse(w - 1, h, 3, 9, 255, true);
        EXPECT_FALSE(Lit(bm).empty());
    }
    BMFast bm;
    bm.Init(8, 8, 1);
    // Centre plus radius, and in the next call centre minus radius, leave the 32-bit range; a
    // wrapped sum could bring the shape back into the picture.
    bm.Ellipse(INT32_MAX, INT32_MIN, 7, 7, 255, true);
    bm.Ellipse(INT32_MIN, 3, 2, 2, 255, false);
    EXPECT_TRUE(Lit(bm).empty());

    // A wide, flat ellipse writes each of its rows once; one far above the picture
    // draws none of its rows.
    BMFast wide;
    wide.Init(65536, 3, 1);
    wide.Ellipse(32768, 1, 32768, 1, 255, true);
    // The middle row would span columns 0 … 65536 and loses the last one to clipping. The rows
    // beside it reach 32768 × √0.75 ≈ 28377.9, so each is 2 × 28377 + 1 = 56755 wide.
    EXPECT_EQ(Lit(wide).size(), 65536u + 2 * 56755u);
    wide.Init(64, 3, 1);
    // The lowest row is −1000000 + 999999 = −1, directly above the picture.
    wide.Ellipse(32, -1000000, 5, 999999, 255, true);
    EXPECT_TRUE(Lit(wide).empty());
}

TEST(BMFastCopy, CopyToPlacesThePictureTopDown)
{
    BMFast bm;
    bm.Init(4, 3, 4);
    bm.SetPixel(0, 0, 0x0000FF); // top-left red
    // Picture position (3, 2) plus the target (2, 1) gives (5, 3), the place checked below.
    bm.SetPixel(3, 2, 0xFF0000); // bottom-right blue
    platform::MemorySurface surface(10, 10);
    bm.CopyTo(&surface, 2, 1);
    EXPECT_EQ(surface.Received, 1);
    // SetPixel takes red in the low byte, but the surface's pixel value has blue there, so red and
    // blue appear exchanged. The mask leaves out the fourth byte.
    EXPECT_EQ(surface.Pixel(2, 1) & 0xFFFFFF, 0xFF0000u); // stored B, G, R: red is the third byte
    EXPECT_EQ(surface.Pixel(5, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(surface.Pixel(1, 1), 0u);

    BMFast plain; // a plain buffer has no device to copy from
    plain.Init(4, 3, 1);
    plain.CopyTo(&surface, 0, 0);
    // The count still stands at 1 from the first copy, so the plain buffer sent the surface
    // nothing.
    EXPECT_EQ(surface.Received, 1);
}
