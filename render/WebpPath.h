// SPDX-License-Identifier: MIT
// Animated WebP output: one animation of every frame, into one file or standard
// output. libwebp's encoder takes the frames in their order and gives the file only
// at the end, so one encoder thread feeds it, beside the glow's, and the writer
// writes the whole file once the last frame is in. A slot holds the box that differs
// from the frame before (the first frame whole), its rows one after another.
#pragma once

#include "OutputPath.h"
#include "WebpWriter.h"

#include <memory>
#include <vector>

class WebpPath : public OutputPath {
public:
    explicit WebpPath(const RenderOptions& options);

    std::size_t InputBytes(std::int32_t w, std::int32_t h) const override { return std::size_t(w) * std::size_t(h); }
    bool FilledWhole() const override { return false; }
    bool EveryFrame() const override { return true; }
    int MaxJobs() const override { return 1; }
    int Open(std::string& why) override { return OpenOutput(Out, Path, why); }
    int Start(const FLClass& glow, int jobs, int slots, std::string& why) override;
    void Take(FLClass& glow, EncoderPool::Slot& slot) override;
    bool Encode(int worker, EncoderPool::Slot& slot) override;
    int Commit(std::int64_t, EncoderPool::Slot&, std::string&) override { return 0; }
    int Finish(std::string& why) override;

private:
    std::string Path;
    bool Grey;
    std::int32_t Fps;
    std::int64_t Frames;
    std::uint32_t Loops;
    OutputFile Out;
    std::unique_ptr<WebpWriter> Writer;
    std::vector<std::uint8_t> Shown; // the intensities of the frame before
};
