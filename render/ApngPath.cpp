// SPDX-License-Identifier: MIT
#include "ApngPath.h"

#include "FrameTimes.h"

// Carries the rendered frames into a single animated PNG. Start makes a writer for each encoder
// and writes the head; each frame is then taken into a slot, encoded by its worker's own writer
// and written by Commit, and Finish adds the trailer and commits the output. The head states the
// number of frames, so it is settled here, and slots must be committed in frame order.
ApngPath::ApngPath(const RenderOptions& options)
    : Path(options.Out),
      Grey(options.Intensity),
      Fps(options.Fps),
      Frames(options.Trace ? 1 : options.Frames),
      Plays(std::uint32_t(options.Loop))
{
}

int ApngPath::Start(const FLClass& glow, int jobs, int, std::string& why)
{
    const std::array<PaletteEntry, 256>* palette = Grey ? nullptr : &glow.Palette;
    for (int n = 0; n < jobs; ++n) {
        Writers.push_back(
            std::make_unique<ApngWriter>(glow.Intensity.Width, glow.Intensity.Height, palette, Frames, Plays));
        if (!Writers.back()->Ready()) {
            why = "cannot set up the apng encoders";
            return 1;
        }
    }
    std::vector<std::uint8_t> head;
    // Any writer would do, as all are built from the same arguments.
    if (!Writers[0]->Head(head)) {
        why = "cannot encode an apng: out of memory";
        return 1;
    }
    return Out.Write(head.data(), head.size()) ? 0 : WriteFailed(Out, why);
}

void ApngPath::Take(FLClass& glow, EncoderPool::Slot& slot)
{
    TakeDiffering(glow, Shown, slot, 1); // each row behind its filter byte, as PngWriter takes it
}

bool ApngPath::Encode(int worker, EncoderPool::Slot& slot)
{
    const Box& box = slot.Area;
    // The slot has room for a whole frame, but only the box is filled: 10 by 4 pixels take 4 × 11
    // = 44 bytes.
    const auto rows = slot.Input.first(std::size_t(box.Height()) * (1 + std::size_t(box.Width())));
    // Slots are numbered from 1, the writer's frames from 0.
    const std::int64_t frame = slot.Number - 1;
    const auto delay = std::uint16_t(FrameTicks(frame, Fps, 1000)); // at most 1000: fps ≥ 1
    if (Writers[std::size_t(worker)]->Frame(frame, box, rows, delay, slot.Output))
        return true;
    slot.Error = "cannot encode an apng: out of memory";
    return false;
}

int ApngPath::Commit(std::int64_t, EncoderPool::Slot& slot, std::string& why)
{
    return Out.Write(slot.Output.data(), slot.Output.size()) ? 0 : WriteFailed(Out, why);
}

int ApngPath::Finish(std::string& why)
{
    const std::span<const std::uint8_t> end = ApngWriter::Trailer();
    if (!Out.Write(end.data(), end.size()))
        return WriteFailed(Out, why);
    if (Out.Commit())
        return 0;
    why = Out.Error();
    return 1;
}
