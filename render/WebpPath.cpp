// SPDX-License-Identifier: MIT
#include "WebpPath.h"

#include "FrameTimes.h"

// Turns the glow's frames into one animated WebP. Start sets up the writer, Take reduces each
// frame to the box that differs from Shown, Encode feeds the boxes to the writer, and Finish
// writes out the assembled file. Order matters, since each box builds on the frame before.
WebpPath::WebpPath(const RenderOptions& options)
    : Path(options.Out),
      Grey(options.Intensity),
      Fps(options.Fps),
      Frames(options.Trace ? 1 : options.Frames),
      Loops(std::uint32_t(options.Loop))
{
}

int WebpPath::Start(const FLClass& glow, int, int, std::string& why)
{
    Writer = std::make_unique<WebpWriter>(glow.Intensity.Width, glow.Intensity.Height, Grey ? nullptr : &glow.Palette,
                                          Loops);
    if (!Writer->Ready()) {
        why = "cannot set up the webp encoder";
        return 1;
    }
    return 0;
}

void WebpPath::Take(FLClass& glow, EncoderPool::Slot& slot)
{
    TakeDiffering(glow, Shown, slot);
}

bool WebpPath::Encode(int, EncoderPool::Slot& slot)
{
    // The only encoder: the frames come to it in their order.
    if (Writer->Frame(slot.Area, slot.Input.data(), FrameStart(slot.Number - 1, Fps, 1000)))
        return true;
    // WriteInOrder ends the run at a slot whose Error is not empty.
    slot.Error = Writer->Error();
    return false;
}

int WebpPath::Finish(std::string& why)
{
    // Frame n starts at index n - 1, so index Frames is where the last one ends.
    const std::span<const std::uint8_t> file = Writer->Finish(FrameStart(Frames, Fps, 1000));
    if (file.empty()) {
        why = Writer->Error();
        return 1;
    }
    if (!Out.Write(file.data(), file.size()))
        return WriteFailed(Out, why);
    if (Out.Commit())
        return 0;
    why = Out.Error();
    return 1;
}
