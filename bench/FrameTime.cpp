// SPDX-License-Identifier: MIT
// The glow's frame alone, timed by the standard library's clock, so that the same
// source runs natively and as WebAssembly in a browser (bench/web.mjs runs both).
// For each size: a glow from seed 1 grown `frames` frames from dark, `runs` times;
// prints "WxH frames median-microseconds-a-frame" a line.
#include "glow/flex.h"
#include "platform/Random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each frame is its own call, through a pointer the optimiser cannot see through. A
// WebAssembly engine starts in baseline code and takes its optimised code only at the
// next call of a function; a frame inlined into main's loop, entered once, would be
// timed in baseline code to the end.
void (FLClass::*volatile grow)() = &FLClass::Grow;

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: nivra-frame-time FRAMES RUNS WxH...\n");
        return 2;
    }
    const int frames = std::atoi(argv[1]), runs = std::atoi(argv[2]);
    for (int a = 3; a < argc; ++a) {
        int w = 0, h = 0;
        if (std::sscanf(argv[a], "%dx%d", &w, &h) != 2 || frames < 1 || runs < 1) {
            std::fprintf(stderr, "nivra-frame-time: %s is not WxH\n", argv[a]);
            return 2;
        }
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            FLClass glow;
            glow.Init(w, h);
            platform::RandSeed = 1;
            Stopped = false;
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < frames; ++n)
                (glow.*grow)();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            times.push_back(took.count() / frames);
            glow.Done();
        }
        std::sort(times.begin(), times.end());
        std::printf("%dx%d %d %.2f\n", w, h, frames, times[times.size() / 2]);
    }
    return 0;
}
