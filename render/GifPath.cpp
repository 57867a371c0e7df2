// SPDX-License-Identifier: MIT
#include "GifPath.h"

#include "FrameTimes.h"

#include <algorithm>

GifPath::GifPath(const RenderOptions& options)
    : Path(options.Out),
      Grey(options.Intensity),
      Fps(options.Fps),
      Loops(options.Loop)
{
}

int GifPath::Start(const FLClass& glow, int jobs, int, std::string& why)
{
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
    TakeDiffering(glow, Shown, slot);
}

bool GifPath::Encode(int worker, EncoderPool::Slot& slot)
{
    GifWriter& writer = *Writers[std::size_t(worker)];
    const auto pixels = slot.Input.first(std::size_t(slot.Area.Width()) * std::size_t(slot.Area.Height()));
    // GIF counts in hundredths of a second, and browsers show 0 and 1 as a tenth.
    const int delay = int(std::max<std::int64_t>(2, FrameTicks(slot.Number - 1, Fps, 100)));
    if (writer.Frame(slot.Area, pixels, delay, slot.Output))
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
