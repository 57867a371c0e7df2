// SPDX-License-Identifier: MIT
// The ring walk written as plainly as possible, one point at a time through the
// buffer's own bounds-checked writes: the oracle the fast glow is checked against.
#pragma once

#include "raster/FastBitmap.h"

// One frame on a 1-byte field: seed disc (unless tracing), the rings, and the draw
// that decides whether messages are processed. Stops after the first ring step when
// `stopped` is set. Uses and advances platform::RandSeed like the glow does.
void ReferenceGrow(BMFast& field, bool trace, bool stopped);
