// SPDX-License-Identifier: MIT
#include "ReferenceGrow.h"

#include "platform/Random.h"

#include <algorithm>
#include <cmath>

using platform::Random;

namespace {

// Draws one frame by walking eight-sided rings around the centre of a byte field. ReferenceGrow
// lays the bright disc and moves the cursor from ring to ring, while Walk covers one side, reading
// each point and writing a dimmed value a step further out. A ring reads what the one inside it
// has just written, so the rings must go from the inside out. The draws advance a shared seed, so
// their number and order are part of the result.
struct Walker {
    BMFast& field;
    bool trace;
    int cx, cy; // centre
    int px, py; // cursor, relative to the centre
    int dx = 0, dy = 0;
    int r = 0; // last intensity read at a ring point

    // Each index turns by 45 degrees: even ones run along an axis, odd ones along a diagonal.
    void Direction(int index)
    {
        static const int table[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
        dx = table[index][0];
        dy = table[index][1];
    }

    int Read(int x, int y) const { return field.Row(y)[x]; }

    // Leaves the cursor one step past the last point, where the next side starts. With skip the
    // cursor only moves, except when tracing, which draws either way.
    void Walk(int count, int index, bool skip)
    {
        Direction(index);
        int lastX = 0, lastY = 0;
        for (int i = 0; i < count; ++i) {
            const int ax = cx + px, ay = cy + py;
            if (trace) {
                field.SetPixel8(ax, ay, 255);
            } else if (!skip) {
                int j = 5;
                // Outside the field r keeps the last value read, even one from an earlier side.
                if (field.Contains(ax, ay))
                    r = Read(ax, ay);
                // The direction turned by a right angle points outward: index 0 walks (0, 1) on
                // the right of the centre, so its target is (ax + 1, ay) before the jitter.
                int nx = ax + dy, ny = ay - dx;
                if (index == 0 || index == 4) {
                    ny += Random(3) - 1;
                } else if (index == 2 || index == 6) {
                    nx += Random(3) - 1;
                } else {
                    // Two separate draws, y before x; swapping them would change the picture for a
                    // given seed.
                    ny -= (Random(3) - 1) * dy;
                    nx -= (Random(3) - 1) * dx;
                    j = 6;
                }
                // A target equal to the previous one is not written again and takes no Random(j)
                // draw.
                if (nx != lastX || ny != lastY) {
                    // Light cannot fall below 0: with j = 5, an r of 4 gives 0 without a draw, and
                    // an r of 5 gives 1 to 5.
                    const int v = j > r ? 0 : r - Random(j);
                    field.SetPixel8(nx, ny, v);
                    lastX = nx;
                    lastY = ny;
                }
            }
            px += dx;
            py += dy;
        }
    }
};

} // namespace

void ReferenceGrow(BMFast& field, bool trace, bool stopped)
{
    // Leaves before any draw, so the seed stays as it was.
    if (!field.Ready)
        return;
    Walker w{field, trace, field.Width / 2, int(std::nearbyint(field.Height * 0.5)), 4, -2};
    const int limit = std::min(field.Width / 2, field.Height / 2);
    if (!trace)
        field.Ellipse(w.cx, w.cy, 7, 7, 255, true);

    for (int L = 4;; ++L) {
        ++w.px;
        // An even L walks two rings and puts the cursor back on the first, so the odd L after it
        // needs one more step out. L = 4 uses x = 5 and 6, L = 5 then uses 7. Moving py up as well
        // lets the longer side grow at both ends.
        if (L % 2) {
            --w.py;
            ++w.px;
            for (int i = 0; i < 8; ++i)
                w.Walk(L, i, false);
        } else {
            const int s1x = w.px, s1y = w.py;
            for (int i = 0; i < 8; ++i)
                w.Walk(i % 2 ? L : L - 1, i, false);
            const int s2x = w.px, s2y = w.py;
            w.px = s1x + 1;
            w.py = s1y;
            for (int i = 0; i < 8; ++i) {
                if (i % 2 == 0) {
                    w.Walk(L - 1, i, false);
                    continue;
                }
                const int bx = w.px, by = w.py;
                // This pass finds where the next side starts and sets dx and dy for the shift
                // below, so it must come first. For L = 4 and i = 1 it goes from (6, 1) to (1, 6);
                // the drawn diagonal then starts at (6, 2), and the cursor returns to (1, 6).
                w.Walk(L + 1, i, true);
                const int ax = w.px, ay = w.py;
                w.px = bx;
                w.py = by;
                if (i == 1 || i == 5)
                    w.py -= w.dx;
                else
                    w.px += w.dy;
                w.Walk(L + 1, i, false);
                w.px = ax;
                w.py = ay;
            }
            w.px = s2x;
            w.py = s2y;
        }
        // Tested after the rings, so L = 4 is walked even on a tiny field. A 64 x 48 field has
        // limit 24 and ends with L = 24.
        if (L + 1 > limit || stopped)
            break;
    }
    // The result is dropped; the draw only keeps the seed in step for the next frame. Tracing
    // makes no draws at all.
    if (!trace)
        Random(4); // the glow's "process messages now?" draw
}
