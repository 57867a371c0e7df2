// SPDX-License-Identifier: MIT
// GIF output: one animation of every frame, into one file or standard output. A slot
// holds the first frame whole, and each later one only the box that differs from the
// frame before, its rows one after another.
#pragma once

#include "GifWriter.h"
#include "OutputPath.h"

#include <memory>
#include <vector>

class GifPath : public OutputPath {
public:
    explicit GifPath(const RenderOptions& options);

    std::size_t InputBytes(std::int32_t w, std::int32_t h) const override { return std::size_t(w) * std::size_t(h); }
    bool FilledWhole() const override { return false; }
    bool EveryFrame() const override { return true; }
    int Open(std::string& why) override { return OpenOutput(Out, Path, why); }
    int Start(const FLClass& glow, int jobs, int slots, std::string& why) override;
    void Take(FLClass& glow, EncoderPool::Slot& slot) override;
    bool Encode(int worker, EncoderPool::Slot& slot) override;
    int Commit(std::int64_t n, EncoderPool::Slot& slot, std::string& why) override;
    int Finish(std::string& why) override;

private:
    std::string Path;
    bool Grey;
    int Delay; // hundredths of a second a frame
    int Loops; // 0: for ever
    OutputFile Out;
    std::int32_t Width = 0, Height = 0;
    std::vector<std::unique_ptr<GifWriter>> Writers; // one an encoder
    std::vector<std::uint8_t> Shown;                 // the intensities of the frame before
};
