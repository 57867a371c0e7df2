// SPDX-License-Identifier: MIT
#include "GifPath.h"

#include <algorithm>
#include <cstring>

namespace {

// GIF counts a frame's time in hundredths of a second: 100 / fps to the nearest, and
// at least 2, since browsers show 0 and 1 as a tenth of a second.
int GifDelay(std::int32_t fps)
{
    return std::max(2, (200 + fps) / (2 * fps));
}

} // namespace

GifPath::GifPath(const RenderOptions& options)
    : Path(options.Out),
      Grey(options.Intensity),
      Delay(GifDelay(options.Fps)),
      Loops(options.Loop)
{
}

int GifPath::Start(const FLClass& glow, int jobs, int, std::string& why)
{
    Width = glow.Intensity.Width;
    Height = glow.Intensity.Height;
    if (!MakeWriters(Writers, jobs, glow, Grey)) {
        why = "cannot set up the gif encoders";
        return 1;
    }
    std::vector<std::uint8_t> head;
    if (!Writers[0]->Head(Loops, head)) {
        why = Writers[0]->Error();
        return 1;
    }
    return Out.Write(head.data(), head.size()) ? 0 : WriteFailed(Out, why);
}

void GifPath::Take(FLClass& glow, EncoderPool::Slot& slot)
{
    // The first frame whole, then the part that differs from the one before.
    const bool first = Shown.empty();
    if (first)
        Shown.resize(std::size_t(Width) * std::size_t(Height));
    const Box changed = glow.TakeChanged().ClippedTo(Width, Height);
    Box box = first ? Box{0, 0, Width, Height} : Differing(Shown.data(), glow.Intensity, changed);
    if (box.Empty())
        box = {0, 0, 1, 1}; // a frame as before: one pixel, unchanged
    const std::size_t bw = std::size_t(box.Width());
    slot.Area = box;
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        const std::uint8_t* row = glow.Intensity.Row(y) + box.Left;
        std::memcpy(slot.Input.data() + std::size_t(y - box.Top) * bw, row, bw);
        std::memcpy(Shown.data() + std::size_t(y) * std::size_t(Width) + std::size_t(box.Left), row, bw);
    }
}

bool GifPath::Encode(int worker, EncoderPool::Slot& slot)
{
    GifWriter& writer = *Writers[std::size_t(worker)];
    const auto pixels = slot.Input.first(std::size_t(slot.Area.Width()) * std::size_t(slot.Area.Height()));
    if (writer.Frame(slot.Area, pixels, Delay, slot.Output))
        return true;
    slot.Error = writer.Error();
    return false;
}

int GifPath::Commit(std::int64_t, EncoderPool::Slot& slot, std::string& why)
{
    return Out.Write(slot.Output.data(), slot.Output.size()) ? 0 : WriteFailed(Out, why);
}

int GifPath::Finish(std::string& why)
{
    if (!Out.Write(&GifWriter::Trailer, 1))
        return WriteFailed(Out, why);
    if (Out.Commit())
        return 0;
    why = Out.Error();
    return 1;
}
