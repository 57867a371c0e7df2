// SPDX-License-Identifier: MIT
// Animated PNG output: one animation of every frame, into one file or standard output.
// A slot holds the first frame whole, and each later one only the box that differs
// from the frame before, each row behind a byte for its filter as PngWriter takes it.
#pragma once

#include "ApngWriter.h"
#include "OutputPath.h"

#include <memory>
#include <vector>

class ApngPath : public OutputPath {
public:
    explicit ApngPath(const RenderOptions& options);

    std::size_t InputBytes(std::int32_t w, std::int32_t h) const override
    {
        return std::size_t(h) * (1 + std::size_t(w));
    }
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
    std::int32_t Fps;
    std::int64_t Frames;
    std::uint32_t Plays;
    OutputFile Out;
    std::vector<std::unique_ptr<ApngWriter>> Writers; // one an encoder
    std::vector<std::uint8_t> Shown;                  // the intensities of the frame before
};
