// SPDX-License-Identifier: MIT
// How the encoded frames of one format leave the run. The run has three sides, each
// on its own thread: the glow's thread takes each frame to be written into a slot,
// the encoders turn slots into the format's bytes, and the writer commits the encoded
// frames in their order. A format is one path, and each side calls only its part of
// it, so the run itself knows no format.
#pragma once

#include "EncoderPool.h"
#include "OutputFile.h"
#include "RenderOptions.h"

#include "glow/flex.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OutputPath {
public:
    virtual ~OutputPath() = default;

    // The bytes a slot takes for a w × h frame.
    virtual std::size_t InputBytes(std::int32_t w, std::int32_t h) const = 0;
    // Every frame fills its slot whole (else only what changed is written into it).
    virtual bool FilledWhole() const = 0;
    // Every frame is written, not only the last one.
    virtual bool EveryFrame() const = 0;

    // Before the glow is allocated: the output opened, if there is one for the whole
    // run. 0, or the exit code with the reason in `why`.
    virtual int Open(std::string& why) = 0;
    // Before the first frame: `jobs` encoders for the frames of `glow`, `slots` of
    // them in flight, and the output's head. 0, or the exit code with the reason in
    // `why`.
    virtual int Start(const FLClass& glow, int jobs, int slots, std::string& why) = 0;
    // The glow's thread: the frame the glow holds now into `slot`. May throw
    // std::bad_alloc.
    virtual void Take(FLClass& glow, EncoderPool::Slot& slot) = 0;
    // Encoder `worker`'s thread: `slot` into its bytes; false with slot.Error set.
    virtual bool Encode(int worker, EncoderPool::Slot& slot) = 0;
    // The writer's thread: the n-th frame written, from 1. 0, or the exit code with
    // the reason in `why` (empty when it needs no message).
    virtual int Commit(std::int64_t n, EncoderPool::Slot& slot, std::string& why) = 0;
    // The writer's thread, after the last frame: the output finished and in place.
    virtual int Finish(std::string& why) = 0;
};

// The path of the PNG or GIF output the options ask for.
std::unique_ptr<OutputPath> PathFor(const RenderOptions& options);

// Opens `path` for frames: 0, or the exit code with the reason in `why` (2 for a
// terminal, which never takes frames).
int OpenOutput(OutputFile& out, const std::string& path, std::string& why);
// The exit code of a run whose pipe's reader went away, as a shell shows a program
// that SIGPIPE ended.
constexpr int PipeClosedStatus = 128 + SIGPIPE;
// The exit code for a failed write to `out`, the reason in `why`: 1, or
// PipeClosedStatus with no reason when the reader of a pipe went away.
int WriteFailed(const OutputFile& out, std::string& why);

// The smallest box in `box` where the picture `now` differs from `before` (both w
// wide, rows one after another); empty when nothing does.
Box Differing(const std::uint8_t* before, const BMFast& now, Box box);

// One writer an encoder for the frames of `glow`, with its palette or grey; false
// when one of them cannot be set up.
template <class Writer>
bool MakeWriters(std::vector<std::unique_ptr<Writer>>& writers, int jobs, const FLClass& glow, bool grey)
{
    const std::array<PaletteEntry, 256>* palette = grey ? nullptr : &glow.Palette;
    for (int n = 0; n < jobs; ++n) {
        writers.push_back(std::make_unique<Writer>(glow.Intensity.Width, glow.Intensity.Height, palette));
        if (!writers.back()->Ready())
            return false;
    }
    return true;
}
