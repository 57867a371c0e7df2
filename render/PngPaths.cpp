// SPDX-License-Identifier: MIT
#include "PngPaths.h"

#include <cstring>

int PngPath::Start(const FLClass& glow, int jobs, int slots, std::string& why)
{
    Width = glow.Intensity.Width;
    Height = glow.Intensity.Height;
    // The intensities are the picture; the palette turns them into the colours.
    if (!MakeWriters(Writers, jobs, glow, Grey)) {
        why = "cannot set up the png encoders";
        return 1;
    }
    Stale.assign(std::size_t(slots), Box{0, 0, Width, Height});
    return 0;
}

void PngPath::Take(FLClass& glow, EncoderPool::Slot& slot)
{
    // The slots are filled in turn: each gets what changed since its last frame.
    const Box changed = glow.TakeChanged().ClippedTo(Width, Height);
    for (Box& box : Stale)
        box = box.With(changed);
    Box& box = Stale[std::size_t(Fills++ % std::int64_t(Stale.size()))];
    for (std::int32_t y = box.Top; y < box.Bottom; ++y)
        std::memcpy(slot.Input.data() + PngWriter::RowOffset(Width, y) + std::size_t(box.Left),
                    glow.Intensity.Row(y) + box.Left, std::size_t(box.Width()));
    box = {};
}

bool PngPath::Encode(int worker, EncoderPool::Slot& slot)
{
    if (Writers[std::size_t(worker)]->Encode(slot.Input, slot.Output))
        return true;
    slot.Error = "cannot encode a png: out of memory";
    return false;
}

int LonePng::Commit(std::int64_t, EncoderPool::Slot& slot, std::string& why)
{
    return Out.Write(slot.Output.data(), slot.Output.size()) ? 0 : WriteFailed(Out, why);
}

int LonePng::Finish(std::string& why)
{
    if (Out.Commit())
        return 0;
    why = Out.Error();
    return 1;
}

int PngSequence::Start(const FLClass& glow, int jobs, int slots, std::string& why)
{
    // With one encoder the writer writes each file while that encoder works on the
    // next; with more, the encoders write them and their syncs run side by side.
    Early = jobs > 1;
    return PngPath::Start(glow, jobs, slots, why);
}

bool PngSequence::Encode(int worker, EncoderPool::Slot& slot)
{
    const bool encoded = PngPath::Encode(worker, slot);
    return Early ? Store(slot) && encoded : encoded;
}

// An encoder's side: the frame's file written and synced, all but its name, which
// the writer gives it. The files are written in their order all the same, so that a
// disk running out of room stops the sequence where one encoder would. A file that is
// not a new one without a name is left to the writer, to open or to report.
bool PngSequence::Store(EncoderPool::Slot& slot)
{
    const bool encoded = slot.Error.empty();
    auto file = std::make_unique<OutputFile>();
    const bool made = encoded && file->OpenUnnamed(NumberedName(Pattern, slot.Number));
    std::unique_lock<std::mutex> hold(TurnLock);
    TurnTaken.wait(hold, [&] { return Turn == slot.Number; });
    const bool stored = made && file->Write(slot.Output.data(), slot.Output.size());
    ++Turn;
    hold.unlock();
    TurnTaken.notify_all();
    if (made && !(stored && file->Sync())) {
        slot.Error = file->Error();
        return false;
    }
    if (made)
        slot.File = std::move(file);
    return true;
}

int PngSequence::Commit(std::int64_t n, EncoderPool::Slot& slot, std::string& why)
{
    std::unique_ptr<OutputFile> file = std::move(slot.File);
    if (!file) {
        file = std::make_unique<OutputFile>();
        if (const int code = OpenOutput(*file, NumberedName(Pattern, n), why))
            return code;
        if (!file->Write(slot.Output.data(), slot.Output.size())) {
            why = file->Error();
            return 1;
        }
    }
    // Each file's bytes are on the disk before its name: the folder, with every
    // rename in it, is synced once it is done with, before the run succeeds.
    if (!file->Commit(false)) {
        why = file->Error();
        return 1;
    }
    if (Named && !file->SameFolder(*Named) && !Named->SyncFolder()) {
        why = Named->Error();
        return 1;
    }
    Named = std::move(file);
    return 0;
}

int PngSequence::Finish(std::string& why)
{
    if (!Named || Named->SyncFolder())
        return 0;
    why = Named->Error();
    return 1;
}
