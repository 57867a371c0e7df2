// SPDX-License-Identifier: MIT
// The render tool's work: one glow, grown frame by frame as the window grows it, each
// frame written out as the options ask.
#pragma once

#include "RenderOptions.h"

// Computes and writes the frames; returns the exit code: 0 when all is written, 1 when
// the output fails or the glow cannot be allocated, 2 when the frames would go onto a
// terminal. Reports every failure on standard error.
int WriteFrames(const RenderOptions& options);
