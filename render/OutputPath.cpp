// SPDX-License-Identifier: MIT
#include "OutputPath.h"

#include "GifPath.h"
#include "PngPaths.h"
#include "Quote.h"

#include <cstring>

// Chooses the output path for a run, maps failures to open or write onto exit codes, and narrows a
// changed area to the pixels that really differ. The functions share no state: a code is returned
// and its reason left in `why`. WriteFailed reads the OutputFile whose write has just failed.
std::unique_ptr<OutputPath> PathFor(const RenderOptions& options)
{
    if (options.Format == RenderFormat::Gif)
        return std::make_unique<GifPath>(options);
    if (options.Numbered)
        return std::make_unique<PngSequence>(options);
    return std::make_unique<LonePng>(options);
}

int OpenOutput(OutputFile& out, const std::string& path, std::string& why)
{
    if (!out.Open(path)) {
        why = out.Error();
        return 1;
    }
    if (out.IsTerminal()) {
        why = (path == "-" ? std::string("standard output") : quote::Name(path))
              + " is a terminal: give --out FILE, or send the frames into a pipe";
        return 2;
    }
    return 0;
}

int WriteFailed(const OutputFile& out, std::string& why)
{
    why = out.PipeClosed() ? std::string() : out.Error();
    return out.PipeClosed() ? PipeClosedStatus : 1;
}

Box Differing(const std::uint8_t* before, const BMFast& now, Box box)
{
    const std::size_t w = std::size_t(now.Width);
    const auto same = [&](std::int32_t y, std::int32_t left, std::int32_t right) {
        return std::memcmp(before + std::size_t(y) * w + std::size_t(left), now.Row(y) + left,
                           std::size_t(right - left))
               == 0;
    };
    while (!box.Empty() && same(box.Top, box.Left, box.Right))
        ++box.Top;
    while (!box.Empty() && same(box.Bottom - 1, box.Left, box.Right))
        --box.Bottom;
    // Must precede the column scans: with no rows left, `column` is true for any x and its loops
    // would run past the row.
    if (box.Empty())
        return {};
    const auto column = [&](std::int32_t x) {
        for (std::int32_t y = box.Top; y < box.Bottom; ++y)
            if (before[std::size_t(y) * w + std::size_t(x)] != now.Row(y)[x])
                return false;
        return true;
    };
    // Needs no bound, as the top row kept differs somewhere inside the box. If only x = 5 differs
    // between 2 and 10, Left stops at 5 and Right at 6.
    while (column(box.Left))
        ++box.Left;
    while (column(box.Right - 1))
        --box.Right;
    return box;
}
